/*
 * Pairs device names with factories in a static table. DefaultOutputDeviceOrder yields names only,
 * which FindOutputDevice turns into entries.
 */
#include "platform/audio/AudioOutputDevices.h"

#include "platform/audio/PulseAudioOutputDevice.h"
#include "platform/audio/SilentOutputDevice.h"
#include "platform/audio/SteppedOutputDevice.h"

namespace audio {

namespace {
// Makes a table row from a device class, which needs a static DeviceName and a default
// constructor. No device is built until Make is called.
template <class D>
OutputDeviceEntry Entry() {
    return {D::DeviceName, [] { return std::make_unique<D>(); }};
}
} // namespace

const std::vector<OutputDeviceEntry>& OutputDeviceTable() {
    static const std::vector<OutputDeviceEntry> table{
        Entry<PulseAudioOutputDevice>(), Entry<SilentOutputDevice>(), Entry<SteppedOutputDevice>()};
    return table;
}

std::vector<std::string_view> DefaultOutputDeviceOrder(engine::ClockMode _mode) {
    // Stepped mode has no second choice.
    if (_mode == engine::ClockMode::Stepped) return {SteppedOutputDevice::DeviceName};
    return {PulseAudioOutputDevice::DeviceName, SilentOutputDevice::DeviceName};
}

const OutputDeviceEntry* FindOutputDevice(std::string_view _name) {
    for (const auto& entry : OutputDeviceTable())
        if (entry.Name == _name) return &entry;
    // A null result means an unknown name; other results point into the static table and stay
    // valid.
    return nullptr;
}

} // namespace audio
