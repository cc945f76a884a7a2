#pragma once
// audio::PulseAudioMicrophone: records from the PulseAudio server's default source (one
// device, "default"), mono float32 at the capture's frequency, on a thread per recording
// that writes 10 ms blocks into the capture.
#include "platform/audio/MicrophoneBackend.h"

namespace audio {

class PulseAudioMicrophone final : public MicrophoneBackend {
public:
    static constexpr const char* DefaultDevice = "default";
    std::vector<std::string> Devices() const override { return {DefaultDevice}; }
    std::unique_ptr<MicrophoneStream> Open(const std::string& _device, int _frequency, double _unscaledTime,
                                           std::shared_ptr<detail::MicrophoneCapture> _capture,
                                           std::string& _error) override;
};

} // namespace audio
