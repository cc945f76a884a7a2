#pragma once
// audio::SteppedOutputDevice: the output of stepped runs. It has no thread: each engine frame
// it pulls round((unscaled time - time of the first call) x rate) minus the frames pulled so far, in blocks of at most
// MaxBlockFrames, on the main thread. The mix then follows the engine clock exactly.
#include <cstdint>
#include <optional>

#include "platform/audio/AudioOutputDevice.h"

namespace audio {

class SteppedOutputDevice final : public AudioOutputDevice {
public:
    static constexpr std::string_view DeviceName = "stepped";
    static constexpr std::size_t MaxBlockFrames = 4096;
    std::string_view Name() const override { return DeviceName; }
    bool Start(int _sampleRate, int _channels, MixPull _pull, std::string& _error) override;
    void Stop() override;
    void OnEngineFrame(double _unscaledTime) override;

private:
    MixPull pull;
    int sampleRate = 0;
    int channels = 0;
    std::optional<double> startTime;  // the clock at the first frame after Start
    std::uint64_t pulled = 0;
    std::vector<float> block;
};

} // namespace audio
