// The dispatch of a finished request: which callback runs, with what, and what is logged.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "server/ClientRequest/GeneralServerRequest.h"
#include "server/ClientRequest/GetRecommendOrSquareData.h"
#include "support/EchoFixture.h"

namespace {

using namespace Networking::Runtime::ClientRequest;
using engine::LogLevel;

// Records what reached the two callbacks of one runner.
struct Outcome {
    int successes = 0;
    int failures = 0;
    std::string body;
    std::string message;
    // Empty until a failure arrives, so a comparison with a state also fails if the callback never
    // ran.
    std::optional<RequestState> state;

    // The callback holds a pointer to this Outcome, so the Outcome must stay in place while a
    // runner can still call it. The tests declare it before the runner, which is therefore
    // destroyed first.
    SuccessfulCallback OnSuccess()
    {
        return [this](const std::string& _body) {
            ++successes;
            body = _body;
        };
    }
    FailedCallback OnFailure()
    {
        return [this](const std::string& _message, RequestState _state) {
            ++failures;
            message = _message;
            state = _state;
        };
    }
    // Counts both kinds, so waiting for it to rise ends on either outcome and zero means that
    // neither callback ran.
    int Calls() const { return successes + failures; }
};

class GeneralServerRequestTest : public tessel_test::EchoTest {
protected:
    std::unique_ptr<GeneralServerRequest> Runner(const std::string& _path, Outcome& _outcome)
    {
        return std::make_unique<GeneralServerRequest>(echo->BaseUrl() + _path, _outcome.OnSuccess(), _outcome.OnFailure());
    }
    // Watches the request itself, for cases where no callback will come. HttpRequest is null until
    // SendRequest has run, hence the first test. Returns false if the time runs out.
    bool AwaitEnd(GeneralServerRequest& _runner, double _realSeconds = 5.0)
    {
        return StepUntil([&] { return _runner.HttpRequest && _runner.HttpRequest->IsDone(); }, _realSeconds);
    }
};

TEST_F(GeneralServerRequestTest, SuccessStatusesReachTheSuccessCallbackWithTheBody)
{
    echo->SetReply(R"({"code":0,"msg":"ok","data":{"n":1}})");
    // 204 and 304 carry no body, yet both count as success and hand the callback an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"/any", R"({"code":0,"msg":"ok","data":{"n":1}})"},
        {"/status/204", ""},
        {"/status/304", ""},
    };
    for (const auto& [path, body] : cases) {
        SCOPED_TRACE(path);
        Outcome outcome;
        auto runner = Runner(path, outcome);
        runner->SendRequest(http::Method::Get, std::nullopt);
        ASSERT_TRUE(StepUntil([&] { return outcome.Calls() > 0; }));
        // A little longer than needed, so that a second call of either callback would be counted.
        StepFor(0.05);
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.failures, 0);
        EXPECT_EQ(outcome.body, body);
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(GeneralServerRequestTest, OtherStatusesReachNoCallbackAndLogAWarning)
{
    // The warning joins the status code, the reason phrase and the reply's body: 500, "Internal
    // Server Error" and "status 500".
    const std::pair<const char*, const char*> cases[] = {
        {"/status/500", "Request finished Successfully, but the server sent an error. Status Code: 500-Internal Server Error Message: status 500"},
        {"/status/404", "Request finished Successfully, but the server sent an error. Status Code: 404-Not Found Message: status 404"},
    };
    for (const auto& [path, warning] : cases) {
        SCOPED_TRACE(path);
        Outcome outcome;
        auto runner = Runner(path, outcome);
        runner->SendRequest(http::Method::Post, FormBody{{"a", "1"}});
        // Waits for the end of the request, since no callback is expected to signal it.
        ASSERT_TRUE(AwaitEnd(*runner));
        StepFor(0.05);
        EXPECT_EQ(outcome.Calls(), 0);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, warning));
    }
}

TEST_F(GeneralServerRequestTest, TransportFailuresReachTheFailureCallbackAndTheErrorLog)
{
    // A connection the server resets, and a port nobody listens on.
    const std::string refused = [] {
        // Starting and stopping a server yields a port that was free a moment ago, so connecting
        // to it should be refused.
        tessel_test::EchoServer closed;
        closed.Start();
        std::string url = closed.BaseUrl();
        closed.Stop();
        return url;
    }();
    const std::string urls[] = {echo->BaseUrl() + "/reset", refused + "/api/login"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        log.Clear();
        Outcome outcome;
        // Built directly because Runner would put the echo server's address in front of the
        // complete URL.
        GeneralServerRequest runner(url, outcome.OnSuccess(), outcome.OnFailure());
        runner.SendRequest(http::Method::Get, std::nullopt);
        ASSERT_TRUE(StepUntil([&] { return outcome.Calls() > 0; }));
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.state, RequestState::Error);
        const std::string exception = runner.HttpRequest->GetExceptionMessage();
        ASSERT_FALSE(exception.empty()) << "the client names the transport failure";
        // The callback's message is a fixed prefix, the client's own text and a line feed; the log
        // entry must be the same string.
        EXPECT_EQ(outcome.message, "Request Finished with Error! " + exception + "\n");
        EXPECT_TRUE(log.Contains(LogLevel::Error, outcome.message));
    }
}

TEST_F(GeneralServerRequestTest, AnAbortedRequestCallsNeitherCallback)
{
    Outcome outcome;
    auto runner = Runner("/slow/3", outcome);
    runner->SendRequest(http::Method::Get, std::nullopt);
    // The server has the request and is still holding back its reply, so the abort meets a request
    // in flight.
    AwaitRequests(1);
    runner->HttpRequest->Abort();
    ASSERT_TRUE(AwaitEnd(*runner));
    EXPECT_EQ(runner->HttpRequest->GetState(), http::State::Aborted);
    StepFor(0.1);
    // An abort is deliberate, so it is neither passed on as a failure nor logged as an error.
    EXPECT_EQ(outcome.Calls(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(GeneralServerRequestTest, DestroyingTheRunnerInFlightAbortsItWithoutCallbacks)
{
    Outcome outcome;
    auto runner = Runner("/slow/3", outcome);
    runner->SendRequest(http::Method::Get, std::nullopt);
    // A shared copy, so the request's end can still be observed after its runner is gone.
    const std::shared_ptr<http::Request> request = runner->HttpRequest;
    AwaitRequests(1);
    runner.reset();
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->GetState(), http::State::Aborted);
    StepFor(0.1);
    // The callbacks point into outcome, and a destroyed runner must not call them, even though its
    // request finishes later.
    EXPECT_EQ(outcome.Calls(), 0);
}

TEST_F(GeneralServerRequestTest, ACallbackMayDestroyItsRunner)
{
    // Declared empty first, so that the callback can capture the variable and reset it.
    std::unique_ptr<GeneralServerRequest> runner;
    int calls = 0;
    runner = std::make_unique<GeneralServerRequest>(
        echo->BaseUrl() + "/any",
        [&](const std::string&) {
            // Counted before the reset, because destroying the runner may destroy this lambda and
            // its captures with it.
            ++calls;
            runner.reset();
        },
        nullptr);
    runner->SendRequest(http::Method::Get, std::nullopt);
    // Waits on the counter and not on the runner, which no longer exists once the callback has
    // run.
    ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
    EXPECT_EQ(runner, nullptr);
}

TEST_F(GeneralServerRequestTest, EachSendMakesANewRequestAndAbsentCallbacksAreSkipped)
{
    GeneralServerRequest silent(echo->BaseUrl() + "/reset", nullptr, nullptr);
    silent.SendRequest(http::Method::Get, std::nullopt);
    const std::shared_ptr<http::Request> first = silent.HttpRequest;
    silent.SendRequest(http::Method::Get, std::nullopt);
    // The second send replaces the member but does not cancel the first request: both end, and the
    // server counts two.
    EXPECT_NE(silent.HttpRequest, first);
    ASSERT_TRUE(StepUntil([&] { return first->IsDone() && silent.HttpRequest->IsDone(); }));
    EXPECT_EQ(echo->RequestCount(), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);  // both failures are logged even with nobody to tell
}

TEST_F(GeneralServerRequestTest, ARelativeGatewayIsRefusedBeforeAnythingIsSent)
{
    config.Set("BaseUrl", "");
    GeneralServerRequest runner("/api/login", nullptr, nullptr);
    EXPECT_THROW(runner.SendRequest(http::Method::Post, FormBody{{"device", "x"}}), std::invalid_argument);
    // The address is checked before a request is made, so the member is still null after the
    // throw.
    EXPECT_EQ(runner.HttpRequest, nullptr);
    // Empty, without a scheme, a scheme with nothing after it, and a path without a host.
    for (const char* url : {"", "127.0.0.1:80/api", "https://", "https:///path"})
        EXPECT_THROW(GeneralServerRequest(url, nullptr, nullptr).SendRequest(http::Method::Get, std::nullopt),
                     std::invalid_argument)
            << url;
}

TEST_F(GeneralServerRequestTest, AStoredPassportWithALineBreakGoesAsAnEmptyHeader)
{
    Store("passport", "a.b.c\nX-Injected: 1");
    Outcome outcome;
    auto runner = Runner("/any", outcome);
    EXPECT_NO_THROW(runner->SendRequest(http::Method::Get, std::nullopt));
    ASSERT_TRUE(AwaitEnd(*runner));
    // The bad passport costs only its header: the request still goes out and succeeds.
    EXPECT_EQ(outcome.successes, 1);
    const auto received = echo->Requests();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_NE(received[0].Header("passport"), nullptr);
    EXPECT_EQ(*received[0].Header("passport"), "");
    EXPECT_EQ(received[0].Header("X-Injected"), nullptr);
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "stored passport contains a line break"));
}

TEST(RequestStateTest, NumbersOutsideZeroToSixAreOutOfRange)
{
    EXPECT_EQ(ToString(RequestState::TimedOut), "TimedOut");
    EXPECT_EQ(ToString(RequestState::ConnectionTimedOut), "ConnectionTimedOut");
    EXPECT_EQ(ToRequestState(http::State::Aborted), RequestState::Aborted);
    // 7 is the first number past the last state, and -1 below the first; a cast can produce both,
    // so the conversions have to check the range.
    EXPECT_THROW(ToRequestState(static_cast<http::State>(7)), std::out_of_range);
    EXPECT_THROW(ToString(static_cast<RequestState>(-1)), std::out_of_range);
}

TEST_F(GeneralServerRequestTest, RecommendationRepliesAreDecodedForTheReceiver)
{
    echo->SetReply(R"({"code":0,"msg":"ok","data":{"list":[{"id":5,"title":"Castle","data_type":"operate","data_id":"12"}]}})");
    std::optional<UI::RuntimeUI::Data::AdData> got;
    // Constructing the object already sends the request; there is no separate call to start it.
    GetRecommendOrSquareData camera([&](const UI::RuntimeUI::Data::AdData& _data) { got = _data; },
                                    GetRecommendOrSquareData::Category::Camera, nullptr);
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    ASSERT_EQ(got->data.list.size(), 1u);
    EXPECT_EQ(got->data.list[0].title, "Castle");
    // data_id stays text, as in the reply, where it is quoted, unlike the number in id.
    EXPECT_EQ(got->data.list[0].data_id, "12");

    // The request itself still succeeds; only the decoding of its body fails.
    echo->SetReply("<html>not json</html>");
    bool called = false;
    GetRecommendOrSquareData broken([&](const UI::RuntimeUI::Data::AdData&) { called = true; },
                                    GetRecommendOrSquareData::Category::AR_square, nullptr);
    // The receiver is not expected to run, so the wait is on the request. The short pause after it
    // would let a late call show.
    ASSERT_TRUE(StepUntil([&] { return broken.Runner().HttpRequest->IsDone(); }));
    StepFor(0.05);
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "does not decode: not JSON"));
}

} // namespace
