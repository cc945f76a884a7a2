#pragma once
// The output devices the audio system may start, by name, and the order it tries them in
// when the configuration names none: stepped runs take the clock-driven device; real-time
// runs take PulseAudio when a server answers, else the silent device.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/audio/AudioOutputDevice.h"
#include "platform/engine/Clock.h"

namespace audio {

struct OutputDeviceEntry {
    std::string_view Name;
    std::function<std::unique_ptr<AudioOutputDevice>()> Make;
};

const std::vector<OutputDeviceEntry>& OutputDeviceTable();
std::vector<std::string_view> DefaultOutputDeviceOrder(engine::ClockMode _mode);
const OutputDeviceEntry* FindOutputDevice(std::string_view _name);

} // namespace audio
