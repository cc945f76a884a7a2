#pragma once
// audio::AudioStream: a sound fed by a producer instead of a clip (a video's decoded sound):
// the producer pushes interleaved float frames at the stream's own channel count and
// frequency; an AudioSource playing the stream hears them in order, resampled to the output.
// When the producer falls behind, the source hears silence and waits for more.
// Ownership: shared. Threading: Push from any thread (the producer); the mixer reads.
#include <cstddef>
#include <deque>
#include <mutex>

namespace audio {

class AudioStream {
public:
    // Precondition: 1 <= _channels <= 8, _frequency > 0.
    AudioStream(int _channels, int _frequency);

    int Channels() const { return channels; }
    int Frequency() const { return frequency; }

    void Push(const float* _interleaved, size_t _frames);
    size_t QueuedFrames() const;
    void Clear();

    // The mixer's side: copies up to _frames frames from the head without consuming them,
    // zero-filling the rest (returns the frames that were queued), then drops _frames.
    size_t Peek(float* _out, size_t _frames) const;
    void Consume(size_t _frames);

private:
    const int channels;
    const int frequency;
    mutable std::mutex mutex;
    std::deque<float> queue;
};

} // namespace audio
