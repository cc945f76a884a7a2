#pragma once
// audio::SimulatedMicrophone: the device profile's microphone. Source "tone" records
// amplitude x sin(2 pi f n / rate); source "file" records a WAV file (mixed to mono,
// resampled to the capture's rate, repeated). Each engine frame the stream writes the
// samples the engine clock advanced since Start, so stepped runs record exactly
// (elapsed seconds x frequency) samples.
#include "platform/audio/MicrophoneBackend.h"
#include "platform/device/DeviceProfile.h"

namespace audio {

class SimulatedMicrophone final : public MicrophoneBackend {
public:
    explicit SimulatedMicrophone(device::MicrophoneFacts _facts);
    std::vector<std::string> Devices() const override { return {facts.Name}; }
    std::unique_ptr<MicrophoneStream> Open(const std::string& _device, int _frequency, double _unscaledTime,
                                           std::shared_ptr<detail::MicrophoneCapture> _capture,
                                           std::string& _error) override;

private:
    device::MicrophoneFacts facts;
};

} // namespace audio
