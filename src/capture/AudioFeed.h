#pragma once
// RecordCapture::Runtime::AudioFeed: where a recording's sound comes from — the output mix
// heard by the scene's audio listener. Taps are called on the audio thread with interleaved
// float samples; RemoveTap may return while a call is still running (AudioInput copes).
// The program installs the feed with RecordingManager::SetAudioFeed.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace RecordCapture::Runtime {

class AudioFeed {
public:
    using Tap = std::function<void(const float* _interleaved, std::size_t _frames, int _channels, int _sampleRate,
                                   double _streamTimeSeconds)>;

    virtual ~AudioFeed() = default;
    virtual std::uint64_t AddTap(Tap _tap) = 0;
    virtual void RemoveTap(std::uint64_t _id) = 0;
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;  // 1 mono, 2 stereo
};

} // namespace RecordCapture::Runtime
