#pragma once
// audio::AudioOutputDevice: where the mix goes. One interface; the implementations are
// chosen when the audio system starts (AudioOutputDevices.h holds the table):
//   PulseAudioOutputDevice  a PulseAudio playback stream, when a server answers
//   SilentOutputDevice      no sound; its own thread pulls the mix at real time
//   SteppedOutputDevice     no thread; each engine frame pulls the frames the engine clock
//                           advanced (stepped runs, deterministic)
// Threading: Start/Stop/OnEngineFrame on the main thread. The pull function is called on
// the device's thread (or in OnEngineFrame) until Stop returns; after that, never again.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace audio {

// Fills _frames interleaved frames of the output format.
using MixPull = std::function<void(float* _out, std::size_t _frames)>;

class AudioOutputDevice {
public:
    virtual ~AudioOutputDevice() = default;
    virtual std::string_view Name() const = 0;
    // False with _error set when the device cannot play (no server, refused format).
    virtual bool Start(int _sampleRate, int _channels, MixPull _pull, std::string& _error) = 0;
    virtual void Stop() = 0;
    // Once a frame with the engine clock's unscaled time; only clock-driven devices use it.
    virtual void OnEngineFrame(double _unscaledTime) { (void)_unscaledTime; }
};

} // namespace audio
