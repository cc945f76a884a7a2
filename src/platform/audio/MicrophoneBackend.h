#pragma once
// audio::MicrophoneBackend: where microphone samples come from. One interface, chosen when
// the microphone service starts: PulseAudioMicrophone (a record stream from the server's
// default source) in real-time runs when a server answers, else SimulatedMicrophone (the
// device profile's tone or WAV file, timed by the engine clock).
// Threading: main thread; a stream may write into its capture from its own thread.
#include <memory>
#include <string>
#include <vector>

namespace audio {

namespace detail {
class MicrophoneCapture;
}

// One running recording. Destroying it stops the writes (joins a thread it has).
class MicrophoneStream {
public:
    virtual ~MicrophoneStream() = default;
    // Once a frame with the engine clock's unscaled time; clock-driven streams write here.
    virtual void OnEngineFrame(double _unscaledTime) { (void)_unscaledTime; }
};

class MicrophoneBackend {
public:
    virtual ~MicrophoneBackend() = default;
    virtual std::vector<std::string> Devices() const = 0;
    // Null with _error set when the device cannot record.
    virtual std::unique_ptr<MicrophoneStream> Open(const std::string& _device, int _frequency, double _unscaledTime,
                                                   std::shared_ptr<detail::MicrophoneCapture> _capture,
                                                   std::string& _error) = 0;
};

} // namespace audio
