/*
 * Builds the surroundings of one test: a temporary folder, the current settings and a simulated
 * phone on the stepped engine. Replacing the phone and stepping in real time go through the same
 * engine, and the destructor undoes the setup.
 */
#include "support/NetworkFixture.h"

#include <stdlib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/RealTimeStepping.h"
#include "support/TestPhone.h"

namespace tessel_test {

NetworkTest::NetworkTest()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-server-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    tempRoot = pattern;
    ApplySettings();
    MakePhone(device::DeviceProfile{});
}

NetworkTest::~NetworkTest()
{
    // The phone goes first, while its settings and folder still exist. The current settings
    // pointer is cleared because config dies with this object.
    phone.reset();
    settings::Settings::SetCurrent(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(tempRoot, ignored);
}

void NetworkTest::MakePhone(device::DeviceProfile _profile)
{
    static int count = 0;
    // The rising number gives every phone a new folder, so a replacement does not see its
    // predecessor's data.
    tessel_test::InstallPhone(phone, engine, std::move(_profile), tempRoot / ("phone" + std::to_string(++count)));
}

void NetworkTest::UsePlatform(device::RuntimePlatform _platform)
{
    device::DeviceProfile profile;
    profile.Platform = _platform;
    MakePhone(std::move(profile));
}

void NetworkTest::Store(const std::string& _key, const std::string& _value)
{
    auto stored = phone->GetStore().App().SetString(_key, _value);
    if (!stored) throw std::runtime_error("store: " + stored.Error());
}

bool NetworkTest::StepUntil(const std::function<bool()>& _done, double _realSeconds)
{
    return StepUntilInRealTime(engine, _done, _realSeconds);
}

void NetworkTest::StepFor(double _realSeconds)
{
    StepUntil([] { return false; }, _realSeconds);
}

} // namespace tessel_test
