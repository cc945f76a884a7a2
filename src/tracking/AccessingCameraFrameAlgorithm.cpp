/*
 * Turns the camera's latest image into base64 JPEG text on a repeating timer. Initialize starts a
 * tween whose loop callback calls GetImageAsync. That requests an asynchronous conversion, whose
 * completion runs ProcessImage: it fills the full-frame texture, has CropTexture copy the wanted
 * rectangle into a second texture, and stores the encoded crop in frameBase64. The timer and
 * conversion callbacks hold a copy of the shared alive flag, so one that arrives after destruction
 * does nothing. Both textures are reused from frame to frame and resized when the measurements
 * they need change.
 */
#include "tracking/AccessingCameraFrameAlgorithm.h"

#include <string_view>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Base64.h"
#include "platform/render/ImageCodec.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/tween/Tweens.h"
#include "platform/xr/XRCpuImage.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

namespace {
const char* StatusName(xr::AsyncConversionStatus _status) {
    switch (_status) {
    case xr::AsyncConversionStatus::Disposed: return "Disposed";
    case xr::AsyncConversionStatus::Ready: return "Ready";
    case xr::AsyncConversionStatus::Pending: return "Pending";
    case xr::AsyncConversionStatus::Processing: return "Processing";
    case xr::AsyncConversionStatus::Failed: return "Failed";
    }
    // Reached for a value outside the listed cases, so the log line still gets a text.
    return "Unknown";
}
} // namespace

AccessingCameraFrameAlgorithm::AccessingCameraFrameAlgorithm(xr::ARCameraManager* _cameraManager, glm::vec4 _cropRect)
    : cameraManager(_cameraManager), cropRect(_cropRect) {}

// The flag is cleared before the tween is killed, so a callback that still runs during or after
// the kill returns without touching the object.
AccessingCameraFrameAlgorithm::~AccessingCameraFrameAlgorithm() {
    *alive = false;
    repeatTween.Kill();
}

void AccessingCameraFrameAlgorithm::Initialize() {
    // A second Initialize replaces the running timer; without this two timers would grab frames
    // side by side.
    repeatTween.Kill();
    std::shared_ptr<bool> guard = alive;
    // The per-tick function is empty because just the end of each one-second loop counts, so the
    // first grab comes about a second after Initialize. The guard is captured by value: reading
    // alive through this would touch a destroyed object.
    repeatTween = tween::TimedLoop(1.0, [](float) {}).SetLoops(-1).OnLoopComplete([this, guard] {
        if (*guard) GetImageAsync();
    });
}

void AccessingCameraFrameAlgorithm::PauseAlgorithm() {
    throw engine::NotImplementedError("AccessingCameraFrameAlgorithm cannot be paused");
}

void AccessingCameraFrameAlgorithm::ResumeAlgorithm() {
    throw engine::NotImplementedError("AccessingCameraFrameAlgorithm cannot be resumed");
}

// A missing camera manager or subsystem counts as not supported rather than as an error.
bool AccessingCameraFrameAlgorithm::IsSupported() {
    xr::ARCameraManager* manager = cameraManager.Get();
    xr::XRCameraSubsystem* subsystem = manager ? manager->GetSubsystem() : nullptr;
    return subsystem && subsystem->SupportsCameraImage();
}

void AccessingCameraFrameAlgorithm::GetImageAsync() {
    xr::ARCameraManager* manager = cameraManager.Get();
    if (!manager) {
        // The manager is gone or was never given: this tick is spent on looking one up, and the
        // next tick grabs with it if it was found.
        cameraManager = engine::SceneObject::FindObjectOfType<xr::ARCameraManager>();
        return;
    }
    xr::XRCpuImage image;
    // Without an image this tick is skipped, and the previous base64 text stays available.
    if (!manager->TryAcquireLatestCpuImage(image)) return;
    xr::ConversionParams parameters;
    // Input rectangle and output size are both the full image, so the conversion does not scale;
    // cropping waits until ProcessImage.
    parameters.inputRect = render::RectInt{0, 0, image.width(), image.height()};
    parameters.outputDimensions = {image.width(), image.height()};
    parameters.outputFormat = render::TextureFormat::RGB24;
    parameters.transformation = xr::CpuImageTransformation::MirrorY;
    std::shared_ptr<bool> guard = alive;
    image.ConvertAsync(parameters, [this, guard](xr::AsyncConversionStatus _status, const xr::ConversionParams& _parameters,
                                                 std::span<const uint8_t> _bytes) {
        if (*guard) ProcessImage(_status, _parameters, _bytes);
    });
    // The image is released as soon as the conversion is requested; the completion works from the
    // parameters and bytes handed to it, not from this object.
    image.Dispose();
}

void AccessingCameraFrameAlgorithm::ProcessImage(xr::AsyncConversionStatus _status, const xr::ConversionParams& _parameters,
                                                 std::span<const uint8_t> _bytes) {
    // A failed conversion leaves the textures and the last base64 text as they were.
    if (_status != xr::AsyncConversionStatus::Ready) {
        engine::Log::Error(std::string("Async request failed with status ") + StatusName(_status));
        return;
    }
    const int width = _parameters.outputDimensions.x;
    const int height = _parameters.outputDimensions.y;
    // The texture must match the converted size and format before the raw bytes are loaded, since
    // raw data carries no dimensions of its own.
    if (!getFrameTexture)
        getFrameTexture = render::Texture::Create(width, height, _parameters.outputFormat, false);
    else if (getFrameTexture->Width() != width || getFrameTexture->Height() != height ||
             getFrameTexture->Format() != _parameters.outputFormat)
        getFrameTexture->Resize(width, height, _parameters.outputFormat, false);
    getFrameTexture->LoadRawData(_bytes);
    getFrameTexture->Apply();
    if (!CropTexture(getFrameTexture.get())) return;
    auto jpeg = render::ImageCodec::EncodeJpeg(*cropFrameTexture);
    if (!jpeg) {
        engine::Log::Error("Camera frame could not be encoded: " + jpeg.Error());
        return;
    }
    // The string_view looks at the JPEG bytes in place; bytes refers into jpeg, which lives until
    // the function ends.
    const std::vector<uint8_t>& bytes = jpeg.Value();
    frameBase64 = net::Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool AccessingCameraFrameAlgorithm::CropTexture(render::Texture* _texture) {
    if (!_texture) {
        engine::Log::Error("Current FrameTexture is Empty!");
        return false;
    }
    // The fractions are scaled by the frame size: a cropRect of (0.25, 0.25, 0.5, 0.5) on a 640 x
    // 480 frame gives x 160, y 120, width 320 and height 240. They are used as given, so x + width
    // and y + height have to stay within 1 for the rectangle to lie inside the frame.
    const float x = cropRect.x * static_cast<float>(_texture->Width());
    const float y = cropRect.y * static_cast<float>(_texture->Height());
    const float width = cropRect.z * static_cast<float>(_texture->Width());
    const float height = cropRect.w * static_cast<float>(_texture->Height());
    // The casts cut off the fraction, so 192.3 pixels become 192.
    const int cropWidth = static_cast<int>(width);
    const int cropHeight = static_cast<int>(height);
    if (!cropFrameTexture)
        cropFrameTexture = render::Texture::Create(cropWidth, cropHeight, render::TextureFormat::RGB24, false);
    else if (cropFrameTexture->Width() != cropWidth || cropFrameTexture->Height() != cropHeight)
        // A frame of another size than the first: the crop no longer fits the first one's texture.
        cropFrameTexture->Resize(cropWidth, cropHeight);
    std::vector<render::Color32> pixels =
        _texture->GetPixels32(static_cast<int>(x), static_cast<int>(y), cropWidth, cropHeight);
    cropFrameTexture->SetPixels32(0, 0, cropWidth, cropHeight, pixels);
    cropFrameTexture->Apply();
    return true;
}

// Ends the timer and frees the full-frame texture, after which GetFrameTexture returns null. The
// crop texture and the last base64 text remain readable.
void AccessingCameraFrameAlgorithm::Dispose() {
    if (getFrameTexture) getFrameTexture->Destroy();
    getFrameTexture.reset();
    repeatTween.Kill(true);
    repeatTween = {};
    // Never start the script runtime just to collect.
    if (script::ScriptRuntime* runtime = script::ScriptRuntime::TryGet()) runtime->CollectGarbage();
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
