#pragma once
// NetworkTest with one EchoServer for the whole suite: BaseUrl and AnalyticsUrl point at it
// and its record of requests starts empty in every test.
#include "support/EchoServer.h"
#include "support/NetworkFixture.h"

namespace tessel_test {

class EchoTest : public NetworkTest {
protected:
    static void SetUpTestSuite()
    {
        echo = new EchoServer();
        echo->Start();
    }
    static void TearDownTestSuite()
    {
        delete echo;
        echo = nullptr;
    }

    EchoTest()
    {
        echo->ClearRequests();
        echo->SetReply(R"({"code":0,"msg":"ok","data":{}})");
        echo->SetCacheable(false);
        config.Set("BaseUrl", echo->BaseUrl());
        config.Set("BasePageUrl", echo->BaseUrl() + "/web");
        config.Set("AnalyticsUrl", echo->BaseUrl() + "/api/behavior");
    }

    // The requests received, once _count of them arrived (fails the test otherwise).
    std::vector<ReceivedRequest> AwaitRequests(size_t _count, double _realSeconds = 5.0)
    {
        EXPECT_TRUE(StepUntil([&] { return echo->RequestCount() >= _count; }, _realSeconds))
            << "the server received " << echo->RequestCount() << " of " << _count << " requests";
        return echo->Requests();
    }

    static inline EchoServer* echo = nullptr;
};

} // namespace tessel_test
