#pragma once
// Installs a simulated phone for a test: a device with _profile, its data root at _dataRoot,
// permission answers scheduled on _engine's clock, made current. The device in _slot (if
// any) stops being current and is dropped first. Throws std::runtime_error with the device
// layer's message when the phone cannot be made (gtest reports it as the test's failure).
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"

namespace tessel_test {

inline void InstallPhone(std::unique_ptr<device::Device>& _slot, engine::Engine& _engine,
                         device::DeviceProfile _profile, std::filesystem::path _dataRoot) {
    device::DeviceSetup setup;
    setup.Profile = std::move(_profile);
    setup.DataRootFolder = std::move(_dataRoot);
    setup.Scheduler = [&_engine](double _seconds, std::function<void()> _call) { _engine.Schedule(_seconds, std::move(_call)); };
    auto made = device::Device::Create(std::move(setup));
    if (!made) throw std::runtime_error("the simulated phone: " + made.Error());
    if (_slot) device::Device::SetCurrent(nullptr);
    _slot = std::move(made).Value();
    device::Device::SetCurrent(_slot.get());
}

} // namespace tessel_test
