#pragma once
// audio::SilentOutputDevice: the output of a machine without a sound server. A thread pulls
// the mix in real time (every 10 ms the frames the wall clock has advanced since Start) and
// drops it, so taps and sources run exactly as with a real device.
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/audio/AudioOutputDevice.h"

namespace audio {

class SilentOutputDevice final : public AudioOutputDevice {
public:
    static constexpr std::string_view DeviceName = "silent";
    ~SilentOutputDevice() override;
    std::string_view Name() const override { return DeviceName; }
    bool Start(int _sampleRate, int _channels, MixPull _pull, std::string& _error) override;
    void Stop() override;
    std::uint64_t FramesPulled() const { return framesPulled.load(); }

private:
    void Run(int _sampleRate, int _channels, MixPull _pull);
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> framesPulled{0};
};

} // namespace audio
