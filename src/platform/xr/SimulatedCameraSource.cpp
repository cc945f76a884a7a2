/*
 * Delivers the simulated sensor's picture as a luminance frame with intrinsics and pose, either by
 * a blocking read-back or through the read-back queue. Both routes end in Keep, which scales the
 * image and stores the newest frame, so later readers of the same sensor frame are served from the
 * cache.
 */
#include "platform/xr/SimulatedCameraSource.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/Log.h"
#include "platform/render/ReadbackQueue.h"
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
    // Remembered outside the try block so that both the normal path and the handler can put the
    // caller's active target back.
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
    return Keep(frame, pixels, target.Width(), target.Height(), simulation.GetSensorPose());
}

void SimulatedCameraSource::RequestLatest(int64_t _after, FrameCallback _then) {
    const int64_t frame = simulation.GetSensorFrame();
    // In these cases the callback runs before this function returns: there is nothing new, the
    // frame is cached, or only the blocking read is available.
    if (frame == 0 || frame <= _after || (cached && readFrame == frame) || !render::ReadbackQueue::IsSupported()) {
        _then(TakeLatest(_after));
        return;
    }
    std::weak_ptr<bool> life = alive;
    render::RenderTarget& target = simulation.GetSensorTarget();
    // Frame number, pose and size are captured now, because the sensor may have drawn a later
    // frame by the time the pixels arrive. The callback touches this object only after the weak
    // pointer shows it still exists, and the receiver is called in either case.
    render::ReadbackQueue::Current().Request(
        target, [this, life, frame, pose = simulation.GetSensorPose(), width = target.Width(), height = target.Height(),
                 then = std::move(_then)](const render::AsyncReadbackRequest& _request) {
            if (life.expired() || _request.HasError()) {
                if (!life.expired()) engine::Log::Error("xr: reading the camera image failed: " + _request.GetError());
                then(std::nullopt);
                return;
            }
            const std::span<const uint8_t> data = _request.GetData();
            std::vector<render::Color32> pixels(size_t(width) * size_t(height));
            std::memcpy(pixels.data(), data.data(), std::min(data.size(), pixels.size() * 4));
            then(Keep(frame, pixels, width, height, pose));
        });
}

CameraFrame SimulatedCameraSource::Keep(int64_t _frame, const std::vector<render::Color32>& _pixels, int _width,
                                        int _height, const Pose& _pose) {
    auto image = std::make_shared<vision::GrayImage>(vision::GrayImage::FromColors(_pixels, _width, _height, true));
    const SensorSettings& sensor = simulation.GetWorld().Sensor;
    vision::CameraIntrinsics intrinsics =
        vision::CameraIntrinsics::FromVerticalFieldOfView(sensor.VerticalFieldOfView, image->Width, image->Height);
    if (image->Width != WorkingWidth || image->Height != WorkingHeight) {
        // Each axis has its own factor, as the scaling does not keep the aspect. A 1280 x 720
        // image is scaled by 0.5 across and about 0.667 down, and the intrinsics must follow to
        // fit the stretched pixels.
        intrinsics = intrinsics.Scaled(double(WorkingWidth) / image->Width, double(WorkingHeight) / image->Height);
        image = std::make_shared<vision::GrayImage>(image->Scaled(WorkingWidth, WorkingHeight));
    }
    CameraFrame made{_frame, std::move(image), intrinsics, _pose};
    // Read-backs may finish after a newer frame was kept. If frame 12 arrives when 13 is cached,
    // its requester still gets 12 but the cache stays at 13.
    if (_frame >= readFrame) {
        cached = made;
        readFrame = _frame;
    }
    return made;
}

} // namespace xr
