#include "platform/xr/SimulatedCameraSource.h"

#include "platform/engine/Log.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/Texture.h"
#include "platform/xr/XRSimulation.h"

namespace xr {

void SimulatedCameraSource::Acquire() { simulation.AcquireSensor(); }
void SimulatedCameraSource::Release() { simulation.ReleaseSensor(); }

std::optional<CameraFrame> SimulatedCameraSource::TakeLatest(int64_t _after) {
    const int64_t frame = simulation.GetSensorFrame();
    if (frame == 0 || frame <= _after) return std::nullopt;
    if (cached && readFrame == frame) return cached;
    render::RenderTarget& target = simulation.GetSensorTarget();
    std::vector<render::Color32> pixels;
    render::RenderTarget* previous = render::RenderTarget::GetActive();
    try {
        auto texture = render::Texture::Create(target.Width(), target.Height(), render::TextureFormat::RGBA32);
        render::RenderTarget::SetActive(&target);
        texture->ReadPixels({0, 0, target.Width(), target.Height()}, 0, 0, false);
        render::RenderTarget::SetActive(previous);
        pixels = texture->GetPixels32();
    } catch (const std::exception& _error) {
        render::RenderTarget::SetActive(previous);
        engine::Log::Error(std::string("xr: reading the camera image failed: ") + _error.what());
        return std::nullopt;
    }
    auto image = std::make_shared<vision::GrayImage>(
        vision::GrayImage::FromColors(pixels, target.Width(), target.Height(), true));
    const SensorSettings& sensor = simulation.GetWorld().Sensor;
    vision::CameraIntrinsics intrinsics =
        vision::CameraIntrinsics::FromVerticalFieldOfView(sensor.VerticalFieldOfView, image->Width, image->Height);
    if (image->Width != WorkingWidth || image->Height != WorkingHeight) {
        intrinsics = intrinsics.Scaled(double(WorkingWidth) / image->Width, double(WorkingHeight) / image->Height);
        image = std::make_shared<vision::GrayImage>(image->Scaled(WorkingWidth, WorkingHeight));
    }
    cached = CameraFrame{frame, std::move(image), intrinsics, simulation.GetSensorPose()};
    readFrame = frame;
    return cached;
}

} // namespace xr
