#pragma once
// RecordCapture::Runtime::CameraInputWithWatermark: the picture of a recording. At the end of
// every (frameSkip + 1)-th frame it renders the cameras (by ascending depth) into its own
// target, reads it into a CPU image, stamps the watermark and commits the pixels to the
// recorder with the clock's timestamp of that frame — through an asynchronous read-back
// completed in a later frame when the device profile has "asyncReadback", else at once.
// Frames hold what the cameras render (no interface) plus the watermark.
//
// Buffers (target, CPU image, pixel bytes) are made once, at construction, of the recorder's
// frame size. Dispose (or destruction) ends the per-frame routine and drops the buffers, so a
// read-back still in flight commits nothing. The recorder and clock must outlive it; the
// cameras' objects may go (their frames then stop). Main thread only.
#include <memory>
#include <vector>

#include "capture/RecordingClock.h"
#include "platform/engine/Ref.h"
#include "platform/media/MediaRecorder.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/Texture.h"

namespace RecordCapture::Runtime {

class CameraInputAttachment;

class CameraInputWithWatermark {
public:
    CameraInputWithWatermark(media::MediaRecorder& _recorder, const RecordingClock& _clock,
                             std::vector<render::Camera*> _cameras);
    ~CameraInputWithWatermark();
    CameraInputWithWatermark(const CameraInputWithWatermark&) = delete;
    CameraInputWithWatermark& operator=(const CameraInputWithWatermark&) = delete;
    void Dispose();

    int frameSkip = 0;

private:
    engine::Routine Frames();
    void RecordFrame();

    media::MediaRecorder* recorder;
    const RecordingClock* clock;
    std::vector<engine::Ref<render::Camera>> cameras;
    engine::Ref<CameraInputAttachment> attachment;
    std::unique_ptr<render::RenderTarget> frameBuffer;
    std::unique_ptr<render::Texture> readbackBuffer;
    std::shared_ptr<std::vector<uint8_t>> pixelBuffer;
    int frameCount = 0;
    bool asyncReadback = false;
};

} // namespace RecordCapture::Runtime
