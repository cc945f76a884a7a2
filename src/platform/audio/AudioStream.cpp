/*
 * Queues interleaved values between a producer and a reader under one lock. Push appends at the
 * tail; the reader copies from the head with Peek and drops frames with Consume. Keeping these
 * apart lets the mixer look at frames it needs for interpolation without losing them for the next
 * block.
 */
#include "platform/audio/AudioStream.h"

#include <algorithm>
#include <string>

#include "platform/engine/Errors.h"

namespace audio {

AudioStream::AudioStream(int _channels, int _frequency) : channels(_channels), frequency(_frequency) {
    if (_channels < 1 || _channels > 8 || _frequency <= 0)
        throw engine::PreconditionError("audio::AudioStream needs 1 to 8 channels and a frequency > 0 (got " +
                                        std::to_string(_channels) + ", " + std::to_string(_frequency) + ")");
}

void AudioStream::Push(const float* _interleaved, size_t _frames) {
    std::lock_guard lock(mutex);
    // Adds whole frames only, which keeps the head on a frame boundary. The queue has no upper
    // limit and grows until it is consumed or cleared.
    queue.insert(queue.end(), _interleaved, _interleaved + _frames * size_t(channels));
}

size_t AudioStream::QueuedFrames() const {
    std::lock_guard lock(mutex);
    return queue.size() / size_t(channels);
}

void AudioStream::Clear() {
    std::lock_guard lock(mutex);
    queue.clear();
}

size_t AudioStream::Peek(float* _out, size_t _frames) const {
    std::lock_guard lock(mutex);
    const size_t have = std::min(_frames, queue.size() / size_t(channels));
    const size_t values = have * size_t(channels);
    std::copy_n(queue.begin(), values, _out);
    // Asked for 5 stereo frames with 3 queued, it copies 6 values, writes 4 zeros and returns 3.
    std::fill(_out + values, _out + _frames * size_t(channels), 0.f);
    return have;
}

void AudioStream::Consume(size_t _frames) {
    std::lock_guard lock(mutex);
    // Asking for more than is queued just empties the queue; the shortfall is not charged to later
    // frames.
    const size_t values = std::min(queue.size(), _frames * size_t(channels));
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(values));
}

} // namespace audio
