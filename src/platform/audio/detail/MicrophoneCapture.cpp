/*
 * Copies captured frames into a clip under one mutex, which also covers the position and recording
 * flag that other threads ask for. Recording starts with construction and ends when a non-looping
 * clip fills or Finish is called; later writes are then ignored.
 */
#include "platform/audio/detail/MicrophoneCapture.h"

#include "platform/audio/AudioClip.h"

namespace audio::detail {

MicrophoneCapture::MicrophoneCapture(std::shared_ptr<AudioClip> _clip, bool _loop) : clip(std::move(_clip)), loop(_loop) {}

void MicrophoneCapture::Write(const float* _mono, int _frames) {
    std::lock_guard lock(mutex);
    const int length = clip->Samples();
    while (recording && _frames > 0) {
        // In a 10-frame clip at position 8, 5 frames are written as 2 at the end and, when
        // looping, 3 at the start.
        const int n = std::min(_frames, length - position);
        clip->WriteFrames(position, _mono, n);
        _mono += n;
        _frames -= n;
        position += n;
        if (position == length) {
            if (loop) position = 0;
            else recording = false;  // the clip is full
        }
    }
}

int MicrophoneCapture::Position() const {
    std::lock_guard lock(mutex);
    return position;
}

bool MicrophoneCapture::IsRecording() const {
    std::lock_guard lock(mutex);
    return recording;
}

void MicrophoneCapture::Finish() {
    std::lock_guard lock(mutex);
    recording = false;
}

} // namespace audio::detail
