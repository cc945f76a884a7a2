#pragma once
// audio::PulseAudioOutputDevice: a PulseAudio playback stream (float32, the output's rate
// and channels). Start fails, without autospawning a daemon, when no server answers; the
// audio system then takes the next device of its table. A thread pulls 10 ms blocks and
// writes them; the blocking write paces the mix to the sound card.
#include <atomic>
#include <thread>

#include "platform/audio/AudioOutputDevice.h"

struct pa_simple;

namespace audio {

class PulseAudioOutputDevice final : public AudioOutputDevice {
public:
    static constexpr std::string_view DeviceName = "pulseaudio";
    ~PulseAudioOutputDevice() override;
    std::string_view Name() const override { return DeviceName; }
    bool Start(int _sampleRate, int _channels, MixPull _pull, std::string& _error) override;
    void Stop() override;

private:
    pa_simple* stream = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
};

} // namespace audio
