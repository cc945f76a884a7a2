// Usage events: one form POST each, with the platform, the device, the event fields and the
// stored passport header.
#include <gtest/gtest.h>

#include "server/Analysis/ButtonEventAnalysis.h"
#include "support/EchoFixture.h"

namespace {

using Networking::Runtime::Analysis::ButtonEventAnalysis;
using Form = std::vector<std::pair<std::string, std::string>>;

class ButtonEventAnalysisTest : public tessel_test::EchoTest {};

TEST_F(ButtonEventAnalysisTest, AnEventPostsTheFiveFieldsInOrder)
{
    ButtonEventAnalysis analysis;
    analysis.SendData("homepage", "进入成功", "0");
    // The post is sent asynchronously; this waits until the echo server has recorded it.
    const auto received = AwaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Method, "POST");
    EXPECT_EQ(received[0].Path, "/api/behavior");
    EXPECT_EQ(received[0].ContentType, "application/x-www-form-urlencoded");
    // The form is compared as a list of pairs, so the order of the fields counts too.
    EXPECT_EQ(received[0].Form, (Form{{"platform", "Android"},
                                      {"device", phone->DeviceUniqueIdentifier()},
                                      {"event", "homepage"},
                                      {"event_value", "进入成功"},
                                      {"project_id", "0"}}));
    // With no passport stored the header is still sent, with an empty value. The null check comes
    // first because the next line dereferences it.
    ASSERT_NE(received[0].Header("passport"), nullptr);
    EXPECT_EQ(*received[0].Header("passport"), "");
}

TEST_F(ButtonEventAnalysisTest, ABatchRepeatsTheEventFieldsWithoutAProject)
{
    // Set before sending; the platform's name goes into the form as its first field.
    UsePlatform(device::RuntimePlatform::IPhonePlayer);
    Store("passport", "a.b.c");
    ButtonEventAnalysis analysis;
    analysis.SendDataBatch({{"square_back", "点击成功标识"}, {"camera", "False"}});
    const auto received = AwaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    // Two events make two event/event_value pairs after the shared platform and device. Keys
    // repeat, which a map would collapse; there is no project_id.
    EXPECT_EQ(received[0].Form, (Form{{"platform", "IPhonePlayer"},
                                      {"device", phone->DeviceUniqueIdentifier()},
                                      {"event", "square_back"},
                                      {"event_value", "点击成功标识"},
                                      {"event", "camera"},
                                      {"event_value", "False"}}));
    ASSERT_NE(received[0].Header("passport"), nullptr);
    EXPECT_EQ(*received[0].Header("passport"), "a.b.c");
}

TEST_F(ButtonEventAnalysisTest, EventsAreFireAndForget)
{
    config.Set("AnalyticsUrl", echo->BaseUrl() + "/status/500");
    {
        ButtonEventAnalysis analysis;
        analysis.SendData("ar_scan", "扫描成功标识", "4");
    }  // the sender may go while its post is in flight
    AwaitRequests(1);
    // The request has arrived, but the reply with status 500 may still be on its way. The pause
    // lets it come in, so the empty log shows that it was ignored.
    StepFor(0.1);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ButtonEventAnalysisTest, AnAddressItCannotSendToDropsTheEventsWithOneErrorEach)
{
    ButtonEventAnalysis analysis;
    // An empty address, a path alone, and a host without a scheme: none of them is absolute.
    for (const char* address : {"", "/api/behavior", "stats.example.test/api/behavior"}) {
        SCOPED_TRACE(address);
        config.Set("AnalyticsUrl", address);
        log.Clear();
        EXPECT_NO_THROW(analysis.SendData("camera", "True", "0"));
        EXPECT_NO_THROW(analysis.SendDataBatch({{"camera", "False"}}));
        EXPECT_NO_THROW(analysis.SendData("camera", "False", "0"));
        // Three sends, one error: a bad address is reported once, not per event. The sender is the
        // same throughout, yet each new address is reported again.
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
        EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, std::string("\"") + address + "\" is not an absolute"));
    }
    // The same sender recovers once the setting is good. The nine calls before it were dropped for
    // good, so only this one reaches the server.
    config.Set("AnalyticsUrl", echo->BaseUrl() + "/api/behavior");
    analysis.SendData("homepage", "进入成功", "0");
    EXPECT_EQ(AwaitRequests(1).size(), 1u) << "only the event sent to a real address arrived";
}

TEST_F(ButtonEventAnalysisTest, AStoredPassportWithALineBreakIsNotSentAndNothingThrows)
{
    // In HTTP a line break ends a header, so the rest of this value would become a header of its
    // own.
    Store("passport", "a.b.c\r\nX-Injected: 1");
    ButtonEventAnalysis analysis;
    EXPECT_NO_THROW(analysis.SendData("homepage", "进入成功", "0"));
    const auto received = AwaitRequests(1);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_NE(received[0].Header("passport"), nullptr);
    // Only the passport is left out; the event itself is still delivered.
    EXPECT_EQ(*received[0].Header("passport"), "");
    EXPECT_EQ(received[0].Header("X-Injected"), nullptr);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "stored passport contains a line break"));
}

} // namespace
