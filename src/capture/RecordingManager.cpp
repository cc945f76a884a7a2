/*
 * Runs one recording at a time, joining an MP4 recorder with a camera input and, when wanted, an
 * audio input. StartRecording replaces whatever is running and builds the parts in order of
 * dependence. StopRecording releases the inputs and moves the recorder to a finishing list, where
 * it stays until its file is written, so a new recording can start meanwhile.
 */
#include "capture/RecordingManager.h"

#include <algorithm>

#include "capture/Screenshot.h"
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/media/Mp4Writer.h"
#include "platform/render/Screen.h"

namespace RecordCapture::Runtime {

RecordingManager& RecordingManager::GetRecording() {
    static RecordingManager instance;
    return instance;
}

// Live figures while recording. After a stop, the earlier figures remain until the file is
// finished.
media::MediaRecorderStats RecordingManager::LastStats() const { return recorder ? recorder->Stats() : lastStats; }

void RecordingManager::StartRecording() {
    engine::RequireMainThread("RecordingManager::StartRecording");
    // Both stay zero when no sound is wanted or no feed is installed, and no audio input is made
    // then.
    int sampleRate = 0, channels = 0;
    if (recordMicrophone && audioFeed) {
        sampleRate = audioFeed->SampleRate();
        channels = audioFeed->Channels();
    }
    const device::Device* phone = device::Device::Current();
    // Thrown before the resets below, so a running recording is left untouched.
    if (!phone) throw engine::PreconditionError("RecordingManager::StartRecording needs a current device");
    const std::string folder = phone->PersistentDataPath() + "/" + RECORDINGS_FOLDER;
    const std::string path =
        Screenshot::GetScreenShot().GetFilePath(folder, "Recording", Screenshot::SavingFileType::video);

    // A recording still running is replaced: its parts go first, its file is finished.
    audioInput.reset();
    cameraInput.reset();
    recorder.reset();

    media::MediaRecorderSettings settings;
    settings.Width = render::Screen::Width();
    settings.Height = render::Screen::Height();
    settings.FrameRate = FRAME_RATE;
    settings.SampleRate = sampleRate;
    settings.Channels = channels;
    settings.VideoBitRate = VIDEO_BIT_RATE;
    settings.KeyframeIntervalSeconds = KEYFRAME_INTERVAL_SECONDS;
    auto made = media::Mp4Writer::Create(path, settings);
    if (!made) {
        engine::Log::Error("RecordingManager: " + made.Error());
        return;
    }
    // Made after the old camera input is gone, since that input points to the previous clock, and
    // before the new one, which needs it.
    clock = std::make_unique<RecordingClock>();
    recorder = std::move(made).Value();
    render::Camera* camera = render::Camera::GetMain();
    if (!camera) throw engine::NullReferenceError("RecordingManager::StartRecording: there is no main camera");
    cameraInput = std::make_unique<CameraInputWithWatermark>(*recorder, *clock, std::vector<render::Camera*>{camera});
    if (recordMicrophone && audioFeed && channels > 0)
        audioInput = std::make_unique<AudioInput>(*recorder, *audioFeed, channels);
}

void RecordingManager::StopRecording(std::function<void(const std::string&)> _action) {
    engine::RequireMainThread("RecordingManager::StopRecording");
    // Without a recording nothing happens: neither _action nor StopMicrophone is called.
    if (!recorder) return;
    // The inputs hold plain pointers to the recorder, so they stop feeding it before it is told to
    // finish.
    audioInput.reset();
    cameraInput.reset();
    media::MediaRecorder* finished = recorder.get();
    // Keeps the recorder alive until its completion; the raw pointer identifies it in the list.
    finishing.push_back(std::move(recorder));
    finished->FinishWriting([this, finished, action = std::move(_action)](const engine::Result<std::string>& _path) {
        auto it = std::find_if(finishing.begin(), finishing.end(), [&](const auto& _r) { return _r.get() == finished; });
        if (it != finishing.end()) {
            // Copied first, because the erase destroys the recorder.
            lastStats = (*it)->Stats();
            finishing.erase(it);
        }
        // On failure the error is only logged and _action is not called; StopMicrophone follows
        // either way.
        if (!_path)
            engine::Log::Error("RecordingManager: " + _path.Error());
        else if (action)
            action(_path.Value());
        if (StopMicrophone) StopMicrophone();
    });
}

} // namespace RecordCapture::Runtime
