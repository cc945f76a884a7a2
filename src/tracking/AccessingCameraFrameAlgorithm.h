#pragma once
// AccessingCameraFrameAlgorithm: grabs one camera frame per second (engine time), converts
// it to RGB24 (rows flipped), crops cropRect (fractions of the frame) and keeps the crop as
// base64 JPEG text in GetFrameBase64. A building block for cloud recognizers. Pause and
// resume are not supported. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/render/Texture.h"
#include "platform/tween/TweenHandle.h"
#include "platform/xr/ARCameraManager.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class AccessingCameraFrameAlgorithm final : public IARAlgorithm<AccessingCameraFrameAlgorithm> {
public:
    // cropRect: x, y, width, height as fractions of the frame.
    AccessingCameraFrameAlgorithm(xr::ARCameraManager* _cameraManager, glm::vec4 _cropRect);
    ~AccessingCameraFrameAlgorithm() override;

    void Initialize() override;
    AccessingCameraFrameAlgorithm* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override;

    void GetImageAsync();
    void ProcessImage(xr::AsyncConversionStatus _status, const xr::ConversionParams& _parameters,
                      std::span<const uint8_t> _bytes);
    bool CropTexture(render::Texture* _texture);

    // Null until the first frame.
    const std::optional<std::string>& GetFrameBase64() const { return frameBase64; }
    render::Texture* GetFrameTexture() const { return getFrameTexture.get(); }
    render::Texture* GetCropFrameTexture() const { return cropFrameTexture.get(); }

private:
    engine::Ref<xr::ARCameraManager> cameraManager;
    std::unique_ptr<render::Texture> getFrameTexture;
    std::unique_ptr<render::Texture> cropFrameTexture;
    glm::vec4 cropRect;
    std::optional<std::string> frameBase64;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // guards late completions
    tween::TweenHandle repeatTween;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
