/*
 * Registers a tap on the feed that passes sound blocks to the recorder, with state shared between
 * the tap and this object under one mutex.
 */
#include "capture/AudioInput.h"

#include <mutex>

namespace RecordCapture::Runtime {

struct AudioInput::Shared {
    std::mutex mutex;
    media::MediaRecorder* recorder = nullptr;
    int channels = 0;
    bool started = false;
    double firstStreamTime = 0;
};

AudioInput::AudioInput(media::MediaRecorder& _recorder, AudioFeed& _feed, int _channels)
    : shared(std::make_shared<Shared>()), feed(&_feed) {
    shared->recorder = &_recorder;
    shared->channels = _channels;
    // The tap holds the shared state, not this, so a late call still finds a live mutex.
    tap = feed->AddTap([shared = shared](const float* _samples, std::size_t _frames, int _channels, int,
                                         double _streamTime) {
        std::lock_guard lock(shared->mutex);
        if (!shared->recorder || _channels != shared->channels || _frames == 0) return;
        if (!shared->started) {
            shared->started = true;
            shared->firstStreamTime = _streamTime;
        }
        // Stereo blocks of 512 frames pass 1024 samples; stream times 12.5 and 12.75 become 0 and
        // 0.25.
        shared->recorder->CommitSamples({_samples, _frames * std::size_t(_channels)}, _streamTime - shared->firstStreamTime);
    });
}

AudioInput::~AudioInput() { Dispose(); }

void AudioInput::Dispose() {
    if (!feed) return;
    feed->RemoveTap(tap);
    feed = nullptr;
    // Waits for a tap call in progress; later calls see the null recorder and return.
    std::lock_guard lock(shared->mutex);
    shared->recorder = nullptr;
}

} // namespace RecordCapture::Runtime
