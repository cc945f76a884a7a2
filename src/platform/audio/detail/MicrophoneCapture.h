#pragma once
// The recording state one microphone writes into: the clip (mono), the write position, the
// loop flag. A looping capture wraps to the clip's start; one without loop stops at the
// clip's end and writes nothing past it. Any thread (the backend's thread writes, the main
// thread reads).
#include <memory>
#include <mutex>

namespace audio {
class AudioClip;
}

namespace audio::detail {

class MicrophoneCapture {
public:
    MicrophoneCapture(std::shared_ptr<AudioClip> _clip, bool _loop);
    // Appends mono frames at the clip's rate.
    void Write(const float* _mono, int _frames);
    int Position() const;
    bool IsRecording() const;
    void Finish();
    const std::shared_ptr<AudioClip>& Clip() const { return clip; }

private:
    const std::shared_ptr<AudioClip> clip;
    const bool loop;
    mutable std::mutex mutex;
    int position = 0;
    bool recording = true;
};

} // namespace audio::detail
