#pragma once
// ImageRecognizeCustom: the recognizer of the image-classification server. StartRecognize
// posts a base64 camera frame in the form field "image" to PredictGateway (the setting
// CustomRecognizeBaseUrl + "/predict_vgg") and reports the best class through onRecognized when
// its score is at least 0.42 (compared as 32-bit floats). A request that timed out or was
// aborted reaches onRecognizedFailed with its state; one that got no reply at all (no
// connection) reaches neither callback. Pause and resume are not supported. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpRequest.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ImageRecognizeCustom final : public IARAlgorithm<ImageRecognizeCustom> {
public:
    ImageRecognizeCustom(std::function<void(std::string, float)> _onRecognized,
                         std::function<void(std::string, http::State)> _onRecognizedFailed);
    ~ImageRecognizeCustom() override;

    void Initialize() override {}
    ImageRecognizeCustom* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override { return true; }

    void StartRecognize(const std::string& _cameraFrame);
    void PredictCallback(http::Request& _request, const http::Response* _response);

    const std::string PredictGateway;
    const std::string SubmitKeyWord = "image";

    const std::shared_ptr<http::Request>& GetFeaturesMatching() const { return featuresMatching; }

private:
    std::function<void(std::string, float)> onRecognized;
    std::function<void(std::string, http::State)> onRecognizedFailed;
    std::shared_ptr<http::Request> featuresMatching;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // guards late completions
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
