#pragma once
// The base of the xr tests: a stepped engine, a log capture, and a small simulated phone
// (360 x 640) whose capabilities a test chooses, with its data root in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "support/TestPhone.h"

namespace tessel_test {

class XRPhoneTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (phone) device::Device::SetCurrent(nullptr);
        phone.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Installs a phone; _capabilities override the default phone's.
    void MakePhone(const std::map<std::string, bool>& _capabilities = {}) {
        device::DeviceProfile profile;
        profile.Screen.Width = 360;
        profile.Screen.Height = 640;
        for (const auto& [name, on] : _capabilities) profile.Capabilities[name] = on;
        InstallPhone(phone, engine, std::move(profile), root / ("phone" + std::to_string(++phones)));
    }

    engine::Engine engine;
    engine::LogCapture log;
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("tessel-xr-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<device::Device> phone;
    int phones = 0;
};

} // namespace tessel_test
