/*
 * Checks HTTPS from the first start to a restart: a new data folder gets an authority, a client
 * that trusts it signs in, a client that does not is refused, and a second server on the same
 * folder keeps both the authority and the passport valid.
 */
#include <gtest/gtest.h>

#include "ApiClient.h"

namespace tessel_server_test {
namespace {

namespace fs = std::filesystem;

TEST(HttpsTest, ServesTlsWithTheGeneratedAuthorityAndKeepsItAcrossStarts) {
    TempFolder folder;
    fs::path data = folder.Path() / "data";
    std::string caText, passport;
    {
        // The inner scope stops the first server before the second one opens the same data folder.
        ServerProcess server({"--seed", SampleSeed().string()}, data);
        ASSERT_TRUE(server.Started()) << server.Failure();
        EXPECT_EQ(server.Url().rfind("https://127.0.0.1:", 0), 0u) << server.Url();
        fs::path ca = server.CaLine();
        ASSERT_TRUE(ca.is_absolute()) << ca;
        EXPECT_TRUE(fs::exists(ca));
        EXPECT_EQ(ca.parent_path().parent_path(), data) << "the authority lives in the data folder";
        caText = ReadFile(ca);

        passport = SignIn(server, "tls-device");
        EXPECT_FALSE(passport.empty()) << "a client trusting the CA file signs in";

        // A client that trusts only the system store refuses the server.
        httplib::Client stranger(server.Url());
        auto refused = stranger.Get("/api/projectList?lang=en");
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
    }
    // No --seed is given: the catalog stored by the first start is enough.
    ServerProcess again({}, data);
    ASSERT_TRUE(again.Started()) << again.Failure();
    EXPECT_EQ(ReadFile(again.CaLine()), caText) << "clients keep trusting the same authority";
    // The passport was issued by the first server, so accepting it needs the same signing key.
    ApiReply reply = Get(again, "/api/projectList?lang=en", {{"passport", passport}});
    EXPECT_EQ(reply.Body.value("code", -1), 0) << "the signing secret is kept too: " << reply.Text;
}

} // namespace
} // namespace tessel_server_test
