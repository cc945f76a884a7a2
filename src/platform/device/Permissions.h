#pragma once
// device::Permissions: the runtime permissions of the simulated phone, answered as the
// device profile says. A request never answers inside the call: the answer goes through
// the injected scheduler — after 0 s for "granted"/"denied" (and for a permission that is
// already granted), after the profile's delay for "later". A permission the profile does
// not list is never granted; its requests are denied. Once granted, a permission stays
// granted for the rest of the run.
// Threading: main thread. Answers still scheduled when the object is destroyed are dropped
// (their callbacks are not called).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device/DeviceProfile.h"

namespace device {

struct PermissionCallbacks {
    std::function<void(const std::string& _permission)> Granted;
    std::function<void(const std::string& _permission)> Denied;
};

class Permissions {
public:
    // Runs _call once after _seconds of engine time (the engine's timers; tests step it by hand).
    using Scheduler = std::function<void(double _seconds, std::function<void()> _call)>;

    // Throws PreconditionError when _scheduler is empty.
    Permissions(const DeviceProfile& _profile, Scheduler _scheduler);
    ~Permissions();
    Permissions(const Permissions&) = delete;
    Permissions& operator=(const Permissions&) = delete;

    bool HasUserAuthorizedPermission(std::string_view _permission) const;
    void RequestUserPermission(const std::string& _permission, PermissionCallbacks _callbacks = {});

    // Changes how later requests are answered (tests, the window's controls). A Later
    // answer needs _laterAnswer Granted or Denied, else PreconditionError.
    void SetAnswer(const std::string& _permission, PermissionAnswer _answer, double _delaySeconds = 0,
                   PermissionAnswer _laterAnswer = PermissionAnswer::Granted);

private:
    struct State;
    std::shared_ptr<State> state;
    Scheduler scheduler;
};

} // namespace device
