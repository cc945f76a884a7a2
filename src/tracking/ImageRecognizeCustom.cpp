/*
 * Sends a camera frame to a classification server and hands the first class of the reply to a
 * callback. StartRecognize builds and sends the request, and PredictCallback sorts the outcome by
 * request state: a finished one is decoded and scored, an abort or timeout goes to the failure
 * callback. The address is read from the settings once, at construction, so later changes do not
 * reach an existing recognizer.
 */
#include "tracking/ImageRecognizeCustom.h"

#include <utility>

#include "backends/RecognizeResult.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/json/Codec.h"
#include "tracking/CloudRecognizeSettings.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

namespace {
constexpr float ScoreThreshold = 0.42f;
}

ImageRecognizeCustom::ImageRecognizeCustom(std::function<void(std::string, float)> _onRecognized,
                                           std::function<void(std::string, http::State)> _onRecognizedFailed)
    : PredictGateway(CloudRecognizeSettings::CustomPredictGateway()),
      onRecognized(std::move(_onRecognized)),
      onRecognizedFailed(std::move(_onRecognizedFailed)) {}

ImageRecognizeCustom::~ImageRecognizeCustom() { *alive = false; }

void ImageRecognizeCustom::PauseAlgorithm() { throw engine::NotImplementedError("ImageRecognizeCustom cannot be paused"); }

void ImageRecognizeCustom::ResumeAlgorithm() { throw engine::NotImplementedError("ImageRecognizeCustom cannot be resumed"); }

void ImageRecognizeCustom::StartRecognize(const std::string& _cameraFrame) {
    if (_cameraFrame.empty()) {
        engine::Log::Error("Camera Frame is Empty!");
        return;
    }
    // Shared with the callback so that a reply arriving after destruction can tell that the object
    // is gone.
    std::shared_ptr<bool> guard = alive;
    featuresMatching = http::Request::Create(http::Method::Post, PredictGateway,
                                             [this, guard](http::Request& _request, const http::Response* _response) {
                                                 if (*guard) PredictCallback(_request, _response);
                                             });
    featuresMatching->AddField(SubmitKeyWord, _cameraFrame);
    // Read anew for each request; zero or a negative value leaves the request's own timeout
    // untouched.
    if (const double timeout = CloudRecognizeSettings::CustomTimeout(); timeout > 0.0) featuresMatching->SetTimeout(timeout);
    featuresMatching->Send();
}

void ImageRecognizeCustom::PredictCallback(http::Request& _request, const http::Response* _response) {
    const http::State state = _request.GetState();
    switch (state) {
    case http::State::Finished: {
        if (!_response) return;
        auto reply = json::Decode<SQLModule::Runtime::RecognizeResult>(_response->Body);
        if (!reply) {
            engine::Log::Error(reply.Error());
            return;
        }
        const auto& data = reply.Value().data;
        // Only the first class counts, so the server has to list its best one first. A score of
        // 0.41 ends here without any callback.
        if (data.empty() || data.front().score < ScoreThreshold) return;
        if (onRecognized) onRecognized(data.front().name, data.front().score);
        return;
    }
    case http::State::Error:
        // Nothing came back at all (no connection): there is no reply to speak of.
        return;
    case http::State::Aborted:
    case http::State::ConnectionTimedOut:
    case http::State::TimedOut:
        if (onRecognizedFailed) onRecognizedFailed(_request.GetFailureText(), state);
        return;
    case http::State::Initial:
    case http::State::Processing:
        return;
    }
}

// Does not abort a request under way: its reply is still decoded, but neither callback is left to
// hear of it.
void ImageRecognizeCustom::Dispose() {
    onRecognized = nullptr;
    onRecognizedFailed = nullptr;
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
