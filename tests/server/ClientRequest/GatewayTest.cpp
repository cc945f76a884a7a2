// Endpoint addresses come from the settings at each use; the web pages carry the language
// stored at that moment.
#include <gtest/gtest.h>

#include "platform/engine/Errors.h"
#include "server/ClientRequest/Gateway.h"
#include "server/ClientRequest/LocalCookies.h"
#include "support/NetworkFixture.h"

namespace {

using namespace Networking::Runtime::ClientRequest;
using engine::LogLevel;

class GatewayTest : public tessel_test::NetworkTest {
protected:
    GatewayTest()
    {
        // Two different hosts, so that an address built from the wrong setting shows.
        config.Set("BaseUrl", "https://api.test");
        config.Set("BasePageUrl", "https://web.test");
    }
};

TEST_F(GatewayTest, ApiAddressesFollowTheBaseUrlSetting)
{
    EXPECT_EQ(Gateway::SignInUrl(), "https://api.test/api/login");
    EXPECT_EQ(Gateway::GetAdUrl(), "https://api.test/api/getAd");
    EXPECT_EQ(Gateway::ProjectList(), "https://api.test/api/projectList");
    EXPECT_EQ(Gateway::GetProjectDetail(), "https://api.test/api/getProjectDetail");
    EXPECT_EQ(Gateway::GetVersion(), "https://api.test/api/version");
    EXPECT_EQ(Gateway::GetRecognizeProject(), "https://api.test/api/recognizeProject");

    // Changed halfway through the test: the next address must follow at once, so nothing may be
    // cached. The page address has its own setting and stays.
    config.Set("BaseUrl", "https://other.test");
    EXPECT_EQ(Gateway::SignInUrl(), "https://other.test/api/login");
    EXPECT_EQ(Gateway::BasePageUrl(), "https://web.test");
}

TEST_F(GatewayTest, WebPagesCarryTheLanguageStoredAtEachUse)
{
    Store("Language", "zh-cn");
    EXPECT_EQ(Gateway::DownloadPage(), "https://web.test/#/downpage?lang=zh-cn&entrypoint=byapp");
    // Ends in an open "device=": the caller appends the device's identifier, as the check further
    // down does.
    EXPECT_EQ(Gateway::ModifyUser(), "https://web.test/#/?lang=zh-cn&device=");
    EXPECT_EQ(Gateway::Privacy(), "https://web.test/#/privacy?lang=zh-cn");
    EXPECT_EQ(Gateway::About(), "https://web.test/#/about?lang=zh-cn");

    Store("Language", "en");
    EXPECT_EQ(Gateway::Privacy(), "https://web.test/#/privacy?lang=en");
    EXPECT_EQ(Gateway::ModifyUser() + phone->DeviceUniqueIdentifier(),
              "https://web.test/#/?lang=en&device=" + phone->DeviceUniqueIdentifier());
}

TEST_F(GatewayTest, TheLanguageIsLoggedThePassportNever)
{
    Store("Language", "en");
    Store("passport", "secret.token.value");
    // Reading the language is what writes it to the log. The passport is read as well before the
    // entries are searched, so a log line from its getter would be found.
    EXPECT_EQ(LocalCookies::Language(), "en");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "en"));
    EXPECT_EQ(LocalCookies::Passport(), "secret.token.value");
    for (const auto& entry : log.Entries()) EXPECT_EQ(entry.Text.find("secret.token.value"), std::string::npos);
}

TEST_F(GatewayTest, StoredValuesReadEmptyUntilWrittenAndWritesPersist)
{
    // A missing value reads as an empty string and is not an error.
    EXPECT_EQ(LocalCookies::Passport(), "");
    EXPECT_EQ(LocalCookies::FirstLaunched(), "");
    EXPECT_EQ(LocalCookies::Language(), "");
    ASSERT_TRUE(LocalCookies::SetPassport("p.q.r").Ok());
    ASSERT_TRUE(LocalCookies::SetFirstLaunched("true").Ok());
    // Read from the device's store and not through LocalCookies, which pins the key names under
    // which the values persist.
    EXPECT_EQ(phone->GetStore().App().GetString("passport"), "p.q.r");
    EXPECT_EQ(phone->GetStore().App().GetString("FirstLaunched"), "true");
}

TEST_F(GatewayTest, APassportThatCannotBeAHeaderValueIsRefusedWhenStored)
{
    ASSERT_TRUE(LocalCookies::SetPassport("p.q.r").Ok());
    // A CR LF pair, a lone LF and a lone CR at the end: each of them alone is enough for a
    // refusal.
    for (const char* token : {"a.b.c\r\nX-Injected: 1", "a.b\nc", "a.b.c\r"}) {
        auto stored = LocalCookies::SetPassport(token);
        ASSERT_FALSE(stored.Ok()) << token;
        EXPECT_NE(stored.Error().find("line break"), std::string::npos) << stored.Error();
        // The refusal happens before writing, so a bad token does not sign the user out by erasing
        // the good one.
        EXPECT_EQ(LocalCookies::Passport(), "p.q.r") << "the earlier token stays";
    }
}

TEST_F(GatewayTest, WithoutADeviceTheStoredValuesAreAPreconditionFailure)
{
    // Both calls below need the current device's store; About needs it for the language in its
    // address.
    device::Device::SetCurrent(nullptr);
    EXPECT_THROW(LocalCookies::Passport(), engine::PreconditionError);
    EXPECT_THROW(Gateway::About(), engine::PreconditionError);
}

} // namespace
