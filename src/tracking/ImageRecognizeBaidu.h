#pragma once
// ImageRecognizeBaidu: the cloud image-search recognizer. Initialize fetches an access token
// from the token URL; StartRecognize then posts a cropped block of the camera frame as base64
// JPEG (quality 50) in the form field "image" to the search URL with the token appended, and
// reports the best entry through onRecognized when its score is above 0.65 (compared as
// 32-bit floats). Frames before the token arrived are not sent. Failures are logged, never
// reported. Pause and resume are not supported. Main thread only; the addresses come from
// whoever creates it (CloudRecognizeSettings reads them from the settings). The URLs carry
// credentials and the token, so they are never logged.
#include <functional>
#include <memory>
#include <string>

#include "platform/render/Texture.h"
#include "tracking/IARAlgorithm.h"
#include "tracking/ImageRecognizeBaiduRecords.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ImageRecognizeBaidu final : public IARAlgorithm<ImageRecognizeBaidu> {
public:
    ImageRecognizeBaidu(std::string _imageRecognizeTokenGateway, std::string _imageRecognizeRequestGateway,
                        std::function<void(ImageBrief)> _onRecognized);
    ~ImageRecognizeBaidu() override;

    void Initialize() override { GetToken(); }
    ImageRecognizeBaidu* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    // True once a cropped frame exists.
    bool IsSupported() override { return resizeTexture != nullptr; }

    void GetToken();
    void StartRecognize(const render::Texture& _cameraFrame);
    // The block from 30 % of the width and height spanning 70 % of the rest, as base64 JPEG.
    std::string GetFrameBytes(const render::Texture& _cameraFrame);

    const std::string& GetTokenString() const { return tokenString; }
    render::Texture* GetResizeTexture() const { return resizeTexture.get(); }

private:
    void OnRecognizeReply(const std::string& _body);

    std::string imageRecognizeTokenGateway;
    std::string imageRecognizeRequestGateway;
    std::function<void(ImageBrief)> onRecognized;
    std::unique_ptr<render::Texture> resizeTexture;
    std::string tokenString;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // guards late completions
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
