#pragma once
// A stepped engine with a simulated phone (temporary data root, default profile unless a
// test picks another platform), settings installed as current, and a log capture. Network
// completions arrive in real time, so tests step the engine until they came, with a
// real-time guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"

namespace tessel_test {

class NetworkTest : public ::testing::Test {
protected:
    NetworkTest();
    ~NetworkTest() override;

    // Replaces the phone by one of another platform (its store starts empty).
    void UsePlatform(device::RuntimePlatform _platform);
    // Stores a value in the app's key/value table.
    void Store(const std::string& _key, const std::string& _value);
    // Installs the settings (call again after changing them; the HTTP client reads the
    // extra CA certificates when it is created, on the first request of a test).
    void ApplySettings() { settings::Settings::SetCurrent(&config); }

    // Steps frames until _done() holds; false when _realSeconds passed first.
    bool StepUntil(const std::function<bool()>& _done, double _realSeconds = 5.0);
    // Steps frames for that much real time (to see that nothing more arrives).
    void StepFor(double _realSeconds);

    std::filesystem::path tempRoot;
    settings::Settings config;
    engine::Engine engine;
    engine::LogCapture log;
    std::unique_ptr<device::Device> phone;

private:
    void MakePhone(device::DeviceProfile _profile);
};

} // namespace tessel_test
