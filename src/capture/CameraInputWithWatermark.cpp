/*
 * Records the picture by running a routine on the first camera's scene object. Frames wakes at
 * each end of frame and calls RecordFrame for those not skipped, which renders, reads back, stamps
 * and commits the pixels. The shared pixel buffer doubles as a sign of life: pending read-backs
 * hold it weakly and give up once Dispose has released it.
 */
#include "capture/CameraInputWithWatermark.h"

#include <algorithm>
#include <cstring>

#include "capture/WatermarkManager.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/ReadbackQueue.h"

namespace RecordCapture::Runtime {

// Hosts the per-frame routine on the first camera's object.
class CameraInputAttachment final : public engine::Behaviour {
public:
    engine::RoutineHandle Running;
};

CameraInputWithWatermark::CameraInputWithWatermark(media::MediaRecorder& _recorder, const RecordingClock& _clock,
                                                   std::vector<render::Camera*> _cameras)
    : recorder(&_recorder), clock(&_clock) {
    engine::RequireMainThread("CameraInputWithWatermark");
    std::erase(_cameras, nullptr);
    if (_cameras.empty()) throw engine::PreconditionError("CameraInputWithWatermark needs at least one camera");
    // Cameras of equal depth keep the order in which the caller passed them.
    std::stable_sort(_cameras.begin(), _cameras.end(),
                     [](const render::Camera* _a, const render::Camera* _b) { return _a->Depth < _b->Depth; });
    for (render::Camera* camera : _cameras) cameras.emplace_back(camera);
    // The host is the camera with the lowest depth; the routine lives on its object.
    auto* host = _cameras.front()->GetSceneObject()->AddComponent<CameraInputAttachment>();
    attachment = host;

    const int width = recorder->FrameWidth(), height = recorder->FrameHeight();
    frameBuffer = render::RenderTarget::Create(width, height, 24, render::RenderTargetFormat::RGBA32);
    readbackBuffer = render::Texture::Create(width, height, render::TextureFormat::RGBA32, false);
    readbackBuffer->SetName("RecordingFrame");
    // Four bytes per pixel: 1280 by 720 needs 3,686,400 bytes. Widening to size_t first keeps the
    // product from overflowing int.
    pixelBuffer = std::make_shared<std::vector<uint8_t>>(size_t(width) * size_t(height) * 4);
    asyncReadback = render::ReadbackQueue::IsSupported();
    host->Running = host->StartRoutine(Frames());
}

CameraInputWithWatermark::~CameraInputWithWatermark() { Dispose(); }

void CameraInputWithWatermark::Dispose() {
    if (CameraInputAttachment* host = attachment.Get()) {
        // Stopped now: a deferred destroy alone would let this frame's end-of-frame step run.
        host->StopRoutine(host->Running);
        engine::Destroy(host);
    }
    attachment = nullptr;
    if (frameBuffer) frameBuffer->Destroy();
    frameBuffer.reset();
    if (readbackBuffer) readbackBuffer->Destroy();
    readbackBuffer.reset();
    // Releases the lasting owner, so the weak pointers in pending read-backs expire.
    pixelBuffer.reset();
}

engine::Routine CameraInputWithWatermark::Frames() {
    for (;;) {
        co_await engine::EndOfFrame{};
        const int seen = frameCount++;
        // With frameSkip 2, frames 0, 3 and 6 are recorded. The first frame is always taken, and a
        // changed frameSkip applies from the next frame.
        if (seen % (frameSkip + 1) != 0) continue;
        RecordFrame();
    }
}

void CameraInputWithWatermark::RecordFrame() {
    for (auto& ref : cameras) {
        render::Camera* camera = ref.Get();
        // The camera's object has been destroyed; the others still render.
        if (!camera) continue;
        engine::Ref<render::RenderTarget> previous = camera->TargetTexture;
        camera->TargetTexture = frameBuffer.get();
        camera->Render();
        // Given back at once, so the camera's normal drawing goes to its own target again.
        camera->TargetTexture = previous;
    }
    // Taken now rather than in the read-back's completion, which would stamp the frame with a
    // later time.
    const double timestamp = clock->Timestamp();
    render::RenderTarget* previousActive = render::RenderTarget::GetActive();
    render::RenderTarget::SetActive(frameBuffer.get());
    // Reads from the active target, hence the SetActive before it.
    readbackBuffer->ReadPixels({0, 0, frameBuffer->Width(), frameBuffer->Height()}, 0, 0, false);
    readbackBuffer->Apply(false);
    // Stamped on the CPU image before either path reads it, so both commit the marked picture.
    WatermarkManager::AddWatermark(readbackBuffer.get());
    if (asyncReadback) {
        std::weak_ptr<std::vector<uint8_t>> pixels = pixelBuffer;
        media::MediaRecorder* target = recorder;
        render::ReadbackQueue::Current().Request(*readbackBuffer, [pixels, target, timestamp](const render::AsyncReadbackRequest& _done) {
            // Dropped buffers mean the recording stopped: this frame belongs to nobody.
            std::shared_ptr<std::vector<uint8_t>> buffer = pixels.lock();
            if (!buffer || _done.HasError()) return;
            std::span<const uint8_t> data = _done.GetData();
            // A read-back of another size is dropped, as the copy below would not fit the buffer
            // exactly.
            if (data.size() != buffer->size()) return;
            std::memcpy(buffer->data(), data.data(), data.size());
            target->CommitFrame(*buffer, timestamp);
        });
    } else {
        std::span<const uint8_t> raw = std::as_const(*readbackBuffer).GetRawData();
        std::memcpy(pixelBuffer->data(), raw.data(), raw.size());
        recorder->CommitFrame(*pixelBuffer, timestamp);
    }
    // Puts back the target that was active before, so later drawing does not land in the
    // recording's buffer.
    render::RenderTarget::SetActive(previousActive);
}

} // namespace RecordCapture::Runtime
