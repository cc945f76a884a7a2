#pragma once
// audio::Microphone: the phone engine's microphone API. Start records into a new mono clip
// of lengthSec x frequency samples; GetPosition is the next sample to be written; a looping
// recording wraps to the clip's start, one without loop ends when the clip is full (nothing
// is written past it; IsRecording then answers false). End stops the recording; the clip
// keeps what was recorded. An empty device name means the default (first) device.
// Devices: none when the device profile says the phone has no microphone
// (capabilities.microphone false); else PulseAudio's default source in real-time runs when a
// server answers, otherwise the profile's simulated microphone (docs/audio.md).
// Main thread only; preconditions (unknown device, length or frequency not positive) throw
// engine::PreconditionError.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

class AudioClip;

class Microphone {
public:
    static std::vector<std::string> Devices();
    static std::shared_ptr<AudioClip> Start(std::string_view _device, bool _loop, int _lengthSec, int _frequency);
    static int GetPosition(std::string_view _device);
    static bool IsRecording(std::string_view _device);
    static void End(std::string_view _device);
};

} // namespace audio
