// The classification-server recognizer against a loopback "/predict_vgg": the 0.42 threshold,
// a refused connection, a timeout.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CloudRecognizerWorld.h"
#include "tracking/ImageRecognizeCustom.h"

namespace tessel_test {
namespace {

using namespace TesselModule::Runtime::Cores::ARAlgorithm;

// Drives the recognizer end to end: a test points its base URL at the loopback stub or a closed
// port, sends a frame string and steps until the request is done. Results are read from the two
// vectors that the callbacks fill, from the error log and from the requests the stub recorded. The
// base URL must be set before a recognizer is made, as its gateway address is already complete
// after construction. Settings, log and vectors last for a whole test, so counts add up across its
// blocks.
constexpr const char* PredictPath = "/classifier/predict_vgg";

class ImageRecognizeCustomTest : public CloudRecognizerWorld {
protected:
    void SetUp() override {
        CloudRecognizerWorld::SetUp();
        // The recognizer appends /predict_vgg itself, so the setting stops at /classifier and the
        // two together give PredictPath.
        settings.Set("CustomRecognizeBaseUrl", stub.Origin() + "/classifier");
    }

    ImageRecognizeCustom MakeRecognizer() {
        // Both callbacks hold this, so a recognizer must not outlive the fixture.
        return ImageRecognizeCustom([this](std::string _name, float _score) { recognized.emplace_back(std::move(_name), _score); },
                                    [this](std::string _message, http::State _state) { failed.emplace_back(std::move(_message), _state); });
    }
    // Sends _frame and steps until the request ended.
    bool Recognize(ImageRecognizeCustom& _recognizer, const std::string& _frame) {
        _recognizer.StartRecognize(_frame);
        // The request object is null when nothing was sent, as for an empty frame; the check then
        // returns false without stepping.
        return _recognizer.GetFeaturesMatching() && StepUntil([&] { return _recognizer.GetFeaturesMatching()->IsDone(); });
    }

    std::vector<std::pair<std::string, float>> recognized;
    std::vector<std::pair<std::string, http::State>> failed;
};

TEST_F(ImageRecognizeCustomTest, ReportsTheFirstClassScoredAtLeastTheThreshold) {
    if (!GraphicsAvailable()) GTEST_SKIP() << "no graphics device";
    const std::string frame = CameraFrameBase64();
    ASSERT_FALSE(frame.empty());
    ImageRecognizeCustom recognizer = MakeRecognizer();
    EXPECT_EQ(recognizer.PredictGateway, stub.Origin() + PredictPath);
    // The limit is inclusive and order beats score: teddy at 0.42 is reported although car has
    // 0.9, while 0.419 reports nothing.
    const struct {
        const char* Case;
        std::string Reply;
        std::optional<std::pair<std::string, float>> Reported;
    } cases[] = {
        {"0.42", R"({"code": 0, "data": [{"name": "teddy", "score": 0.42}, {"name": "car", "score": 0.9}]})",
         std::pair<std::string, float>{"teddy", 0.42f}},
        {"0.419", R"({"code": 0, "data": [{"name": "teddy", "score": 0.419}]})", std::nullopt},
        {"no data", R"({"code": 0, "data": []})", std::nullopt},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        recognized.clear();
        stub.SetReply(PredictPath, {200, c.Reply});
        ASSERT_TRUE(Recognize(recognizer, frame));

        // The stub keeps its requests across cases, so the total must read 1, 2, 3; the assertion
        // also guards back() below.
        ASSERT_EQ(stub.Requests(PredictPath).size(), ++sent);
        const StubRequest request = stub.Requests(PredictPath).back();
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.FormValue("image"), frame);
        if (c.Reported) {
            ASSERT_EQ(recognized.size(), 1u);
            EXPECT_EQ(recognized[0], *c.Reported);
        } else {
            EXPECT_TRUE(recognized.empty());
        }
    }
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

// No connection at all reaches neither callback; a timeout reaches the failure callback with
// its state; a reply that is not the server's JSON is logged.
TEST_F(ImageRecognizeCustomTest, FailuresReachTheFailureCallbackWithTheirState) {
    {
        settings.Set("CustomRecognizeBaseUrl", "http://127.0.0.1:" + std::to_string(ClosedPort()));
        ImageRecognizeCustom refused = MakeRecognizer();
        // True here means only that the request ended, which a refused connection does too.
        ASSERT_TRUE(Recognize(refused, "aGVsbG8="));
        EXPECT_EQ(refused.GetFeaturesMatching()->GetState(), http::State::Error);
        EXPECT_TRUE(recognized.empty());
        EXPECT_TRUE(failed.empty());
    }
    {
        settings.Set("CustomRecognizeBaseUrl", stub.Origin() + "/classifier");
        settings.Set("CustomRecognizeTimeout", "0.3");
        // This reply would report teddy at 0.9 if the request waited out the 1.5 seconds.
        StubReply slow{200, R"({"code": 0, "data": [{"name": "teddy", "score": 0.9}]})"};
        slow.DelaySeconds = 1.5;
        stub.SetReply(PredictPath, slow);
        ImageRecognizeCustom timedOut = MakeRecognizer();
        ASSERT_TRUE(Recognize(timedOut, "aGVsbG8="));
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].second, http::State::TimedOut);
        EXPECT_FALSE(failed[0].first.empty());
        EXPECT_TRUE(recognized.empty());
    }
    {
        settings.Set("CustomRecognizeTimeout", "");
        stub.SetReply(PredictPath, {200, "<html>busy</html>", "text/html"});
        ImageRecognizeCustom garbled = MakeRecognizer();
        ASSERT_TRUE(Recognize(garbled, "aGVsbG8="));
        // The log is not cleared in this test, so a count of one also shows that the refused and
        // timed-out requests logged no error.
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
        EXPECT_TRUE(recognized.empty());
        // Still the one entry from the timeout.
        EXPECT_EQ(failed.size(), 1u);
    }
}

TEST_F(ImageRecognizeCustomTest, AnEmptyFrameIsNotSentAndDisposeSilencesTheCallbacks) {
    ImageRecognizeCustom recognizer = MakeRecognizer();
    recognizer.StartRecognize("");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Camera Frame is Empty!"));
    EXPECT_EQ(recognizer.GetFeaturesMatching(), nullptr);

    stub.SetReply(PredictPath, {200, R"({"code": 0, "data": [{"name": "teddy", "score": 0.9}]})"});
    recognizer.Dispose();
    // Dispose() does not stop a new request: it is sent and finishes, but its 0.9 score is not
    // reported.
    ASSERT_TRUE(Recognize(recognizer, "aGVsbG8="));
    EXPECT_EQ(stub.Requests(PredictPath).size(), 1u);
    EXPECT_TRUE(recognized.empty());
    EXPECT_TRUE(recognizer.IsSupported());
    EXPECT_THROW(recognizer.PauseAlgorithm(), engine::NotImplementedError);
}

} // namespace
} // namespace tessel_test
