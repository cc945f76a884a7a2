#pragma once
// audio::AudioMixer: mixes the playing voices (clips or streams, each with a volume and a
// loop flag) into float frames at the output's rate and channel count. Clips and streams
// of other rates are resampled linearly; mono sources go to both speakers, stereo sources
// are averaged for a mono output. Without an active listener the voices advance as usual
// but the output is silence.
// Threading: every method may be called from any thread; one lock guards the voices, so
// the main thread plays and stops while the mixing thread mixes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

class AudioClip;
class AudioStream;

class AudioMixer {
public:
    using VoiceId = std::uint64_t;
    struct VoiceSettings {
        float Volume = 1.f;  // clamped to 0..1
        bool Loop = false;
    };

    AudioMixer(int _sampleRate, int _channels);

    void SetFormat(int _sampleRate, int _channels);
    int SampleRate() const;
    int Channels() const;

    VoiceId AddVoice();
    void RemoveVoice(VoiceId _voice);
    // Starts the voice from the beginning of its clip, or from the stream's head.
    void Play(VoiceId _voice, std::shared_ptr<AudioClip> _clip, std::shared_ptr<AudioStream> _stream, VoiceSettings _settings);
    void Stop(VoiceId _voice);
    void Update(VoiceId _voice, VoiceSettings _settings);
    // False once a clip without loop reached its end (and after Stop).
    bool IsPlaying(VoiceId _voice) const;
    // The voice's position in its clip, in frames of the clip.
    double PlaybackFrame(VoiceId _voice) const;

    void AddListener();
    void RemoveListener();
    bool HasListener() const;

    // Writes _frames frames (interleaved, Channels() each) to _out.
    void Mix(float* _out, std::size_t _frames);

private:
    struct Voice {
        std::shared_ptr<AudioClip> Clip;
        std::shared_ptr<AudioStream> Stream;
        VoiceSettings Settings;
        bool Playing = false;
        double Position = 0.0;  // clip frames; for a stream, the fraction past its head
    };
    void MixVoice(Voice& _voice, float* _out, std::size_t _frames);
    // Source frames [_first, _first + _count) of the voice's clip into scratch: wraps when
    // looping, silence past the end otherwise.
    void FetchClip(const Voice& _voice, std::int64_t _first, std::size_t _count);

    mutable std::mutex mutex;
    int sampleRate;
    int channels;
    int listeners = 0;
    VoiceId nextVoice = 1;
    std::map<VoiceId, Voice> voices;
    std::vector<float> scratch;
};

} // namespace audio
