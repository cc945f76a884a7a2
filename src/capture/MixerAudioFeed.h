#pragma once
// RecordCapture::Runtime::MixerAudioFeed: the recordings' sound from the engine's output mix
// (audio::AudioSystem's mix taps, the sound the scene's audio listener hears). The output's
// format is read when asked, so a recording started after a Configure takes the new one.
// Threading as AudioFeed: taps run on the mixing thread; the rest from any thread, but the
// audio system is created on first use from the main thread.
#include "capture/AudioFeed.h"

namespace audio {
class AudioSystem;
}

namespace RecordCapture::Runtime {

class MixerAudioFeed final : public AudioFeed {
public:
    explicit MixerAudioFeed(audio::AudioSystem& _system) : system(_system) {}

    std::uint64_t AddTap(Tap _tap) override;
    void RemoveTap(std::uint64_t _id) override;
    int SampleRate() const override;
    int Channels() const override;

private:
    audio::AudioSystem& system;
};

} // namespace RecordCapture::Runtime
