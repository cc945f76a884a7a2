#pragma once
// RecordCapture::Runtime::RecordingManager: records the running experience as an MP4 file
// with sound: the main camera's picture with the watermark (CameraInputWithWatermark), the
// audio feed's mix (AudioInput), at the screen's size, 30 frames per second, 5,909,760 bit/s,
// a key frame every 3 s. Files go to "Recordings" in the persistent data folder, named as
// Screenshot names files ("Recording" + date and time, never replacing one).
//
// Idle -> recording (StartRecording) -> finishing (StopRecording, until the recorder reports
// the file) -> idle. A StartRecording while recording replaces the earlier recording, whose
// file is finished without a callback; StopRecording while idle does nothing. _action gets
// the path once, on the main thread in a later frame; a file that could not be written is
// reported as an error log instead. Then StopMicrophone runs. Without an audio feed the file has no sound track.
// Main thread only. The engine must outlive a recording that is finishing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/AudioFeed.h"
#include "capture/AudioInput.h"
#include "capture/CameraInputWithWatermark.h"
#include "capture/RecordingClock.h"
#include "platform/media/MediaRecorder.h"

namespace RecordCapture::Runtime {

class RecordingManager {
public:
    static constexpr int FRAME_RATE = 30;
    static constexpr int64_t VIDEO_BIT_RATE = 5909760;  // 960 x 540 x 11.4
    static constexpr double KEYFRAME_INTERVAL_SECONDS = 3.0;
    static constexpr const char* RECORDINGS_FOLDER = "Recordings";

    static RecordingManager& GetRecording();

    bool recordMicrophone = true;
    std::unique_ptr<media::MediaRecorder> recorder;
    std::unique_ptr<CameraInputWithWatermark> cameraInput;
    std::unique_ptr<AudioInput> audioInput;

    void StartRecording();
    void StopRecording(std::function<void(const std::string&)> _action);

    // Ends any microphone capture of the default device; called after each stop's _action
    // (the program wires it to the microphone; empty: nothing to stop).
    std::function<void()> StopMicrophone;

    // The output mix the recordings hear (not owned; must outlive them). Null: no sound track.
    void SetAudioFeed(AudioFeed* _feed) { audioFeed = _feed; }
    bool IsRecording() const { return recorder != nullptr; }
    bool IsFinishing() const { return !finishing.empty(); }
    // Counters of the running recording, or of the last one that finished.
    media::MediaRecorderStats LastStats() const;

private:
    RecordingManager() = default;
    AudioFeed* audioFeed = nullptr;
    std::unique_ptr<RecordingClock> clock;
    std::vector<std::unique_ptr<media::MediaRecorder>> finishing;
    media::MediaRecorderStats lastStats;
};

} // namespace RecordCapture::Runtime
