#pragma once
// RecordCapture::Runtime::AudioInput: feeds the mix of an AudioFeed to a recorder while it
// lives. Samples go to the recorder on the audio thread; blocks whose channel count differs
// from the recorder's are left out. Timestamps count from the first block. After Dispose (or
// destruction) nothing more reaches the recorder, even from a tap call already running.
// Construct and dispose on the main thread.
#include <cstdint>
#include <memory>

#include "capture/AudioFeed.h"
#include "platform/media/MediaRecorder.h"

namespace RecordCapture::Runtime {

class AudioInput {
public:
    AudioInput(media::MediaRecorder& _recorder, AudioFeed& _feed, int _channels);
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;
    void Dispose();

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    AudioFeed* feed;
    std::uint64_t tap = 0;
};

} // namespace RecordCapture::Runtime
