#pragma once
// audio::AudioClip: PCM sample data as float, interleaved by channel, with its channel count
// and frequency. Clips come from decoded package files (AudioClip::Decode, the catalog's
// "audio" assets), from code (Create + SetData) and from the microphone.
// Ownership: shared (std::shared_ptr); the mixer and a recording microphone hold a clip
// while they use it. Threading: every method may be called from any thread; the samples
// are guarded by the clip's own lock, so the mixing thread reads what a microphone thread
// writes.
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Result.h"

namespace audio {

class AudioClip final : public engine::Object {
public:
    // A silent clip of _lengthSamples frames. Precondition: _lengthSamples > 0,
    // 1 <= _channels <= 8, _frequency > 0.
    static std::shared_ptr<AudioClip> Create(std::string _name, int _lengthSamples, int _channels, int _frequency);
    // A clip made from an encoded file (WAV or Ogg Vorbis, by signature).
    static engine::Result<std::shared_ptr<AudioClip>> Decode(std::string _name, std::span<const std::uint8_t> _bytes);

    int Samples() const { return samples; }       // frames per channel
    int Channels() const { return channels; }
    int Frequency() const { return frequency; }
    float Length() const { return float(samples) / float(frequency); }  // seconds

    // Copies _data.size() values (interleaved) starting at frame _offsetSamples; the read
    // wraps around the clip's end, as the engine's clips do. False (nothing read) when the
    // offset is outside the clip or the data was unloaded.
    bool GetData(std::span<float> _data, int _offsetSamples) const;
    // Writes interleaved values starting at frame _offsetSamples, wrapping at the end.
    bool SetData(std::span<const float> _data, int _offsetSamples);

    // Drops the sample data (GetData fails, the mixer hears silence); LoadAudioData brings
    // back a silent buffer of the same size.
    void UnloadAudioData();
    void LoadAudioData();
    bool IsLoaded() const;

    // Block access for the mixer and the microphone: up to _frames frames from frame _from,
    // without wrapping; the frames copied (0 when unloaded or out of range).
    int ReadFrames(int _from, float* _out, int _frames) const;
    int WriteFrames(int _from, const float* _in, int _frames);

    AudioClip(std::string _name, int _samples, int _channels, int _frequency, std::vector<float> _data);

private:
    const int samples;
    const int channels;
    const int frequency;
    mutable std::mutex mutex;
    std::vector<float> data;  // empty once unloaded
};

} // namespace audio
