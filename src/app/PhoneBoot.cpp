/*
 * Loads the settings and creates the simulated phone, and makes both current only when neither can
 * fail any more; the destructor withdraws them again.
 */
#include "app/PhoneBoot.h"

#include "platform/engine/Engine.h"

namespace app {

engine::Result<std::unique_ptr<PhoneBoot>> PhoneBoot::Start(engine::Engine& _engine, const ViewerOptions& _options) {
    using R = engine::Result<std::unique_ptr<PhoneBoot>>;
    auto loaded = settings::Settings::Load(_options.Settings);
    if (!loaded.Ok()) return R::Failure(loaded.Error());
    std::unique_ptr<PhoneBoot> boot(new PhoneBoot());
    boot->settings = std::move(loaded).Value();

    device::DeviceSetup setup;
    if (!_options.Profile.empty()) {
        auto profile = device::DeviceProfile::Load(_options.Profile);
        if (!profile.Ok()) return R::Failure(profile.Error());
        setup.Profile = profile.Value();
    }
    setup.DataRootFolder = _options.DataRoot;
    // The phone's timers hold the engine by reference, so the engine must outlive this object.
    setup.Scheduler = [&_engine](double _seconds, std::function<void()> _call) { _engine.Schedule(_seconds, std::move(_call)); };
    auto created = device::Device::Create(std::move(setup));
    if (!created.Ok()) return R::Failure(created.Error());
    boot->phone = std::move(created).Value();

    // These pointers stay valid after the return, because moving the unique_ptr does not move the
    // boot itself.
    settings::Settings::SetCurrent(&boot->settings);
    device::Device::SetCurrent(boot->phone.get());
    return R::Success(std::move(boot));
}

PhoneBoot::~PhoneBoot() {
    // No phone means that Start failed before installing one.
    if (phone) device::Device::SetCurrent(nullptr);
    settings::Settings::SetCurrent(nullptr);
}

} // namespace app
