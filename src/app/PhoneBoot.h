#pragma once
// PhoneBoot: what every run of the viewer starts with — the settings (--settings plus the
// environment) and the simulated phone (--profile, --data) on the engine's timers, both
// installed as current. Owns them; uninstalls them when it goes, before the engine does.
#include <memory>

#include "app/ViewerOptions.h"
#include "platform/device/Device.h"
#include "platform/engine/Result.h"
#include "platform/settings/Settings.h"

namespace engine {
class Engine;
}

namespace app {

class PhoneBoot {
public:
    // Fails with a text for the user (unreadable settings or profile, no data root).
    static engine::Result<std::unique_ptr<PhoneBoot>> Start(engine::Engine& _engine, const ViewerOptions& _options);
    ~PhoneBoot();
    PhoneBoot(const PhoneBoot&) = delete;
    PhoneBoot& operator=(const PhoneBoot&) = delete;

    device::Device& Phone() { return *phone; }

private:
    PhoneBoot() = default;
    settings::Settings settings;
    std::unique_ptr<device::Device> phone;
};

} // namespace app
