/*
 * Answers permission requests from a table of settings copied from the profile and a set of names
 * granted so far. A request picks its answer from both at once, then hands the scheduler a call
 * that updates the set and runs the matching callback. SetAnswer edits only the table, so it
 * neither revokes a grant nor alters a call already scheduled.
 */
#include "platform/device/Permissions.h"

#include <map>
#include <set>

#include "platform/engine/Errors.h"

namespace device {

struct Permissions::State {
    // The transparent comparator lets a string_view be looked up without building a std::string.
    std::map<std::string, PermissionSetting, std::less<>> settings;
    std::set<std::string, std::less<>> granted;
};

Permissions::Permissions(const DeviceProfile& _profile, Scheduler _scheduler)
    : state(std::make_shared<State>()), scheduler(std::move(_scheduler)) {
    if (!scheduler)
        throw engine::PreconditionError("device::Permissions needs a scheduler that runs a call after a delay");
    state->settings = _profile.Permissions;
    for (const auto& [name, setting] : state->settings)
        if (setting.Granted) state->granted.insert(name);
}

Permissions::~Permissions() = default;

bool Permissions::HasUserAuthorizedPermission(std::string_view _permission) const {
    return state->granted.find(_permission) != state->granted.end();
}

void Permissions::RequestUserPermission(const std::string& _permission, PermissionCallbacks _callbacks) {
    PermissionAnswer answer = PermissionAnswer::Denied;
    double delay = 0;
    // A grant wins over the table: a granted permission is answered Granted with delay 0 even
    // after SetAnswer has set it to Denied.
    if (HasUserAuthorizedPermission(_permission)) {
        answer = PermissionAnswer::Granted;
    } else if (auto it = state->settings.find(_permission); it != state->settings.end()) {
        answer = it->second.Answer;
        // Later is resolved here: with DelaySeconds 2 and LaterAnswer Granted, the call carries
        // Granted and is scheduled after 2 s.
        if (answer == PermissionAnswer::Later) {
            answer = it->second.LaterAnswer;
            delay = it->second.DelaySeconds;
        }
    }
    // The scheduled call may outlive this object; it holds the state weakly.
    std::weak_ptr<State> weak = state;
    scheduler(delay, [weak, answer, permission = _permission, callbacks = std::move(_callbacks)] {
        // The locked pointer also keeps the state alive until the callback returns.
        auto live = weak.lock();
        if (!live) return;
        if (answer == PermissionAnswer::Granted) {
            // Inserted before the callback runs, so HasUserAuthorizedPermission is already true
            // inside it.
            live->granted.insert(permission);
            if (callbacks.Granted) callbacks.Granted(permission);
        } else if (callbacks.Denied) {
            callbacks.Denied(permission);
        }
    });
}

void Permissions::SetAnswer(const std::string& _permission, PermissionAnswer _answer, double _delaySeconds,
                            PermissionAnswer _laterAnswer) {
    if (_answer == PermissionAnswer::Later && _laterAnswer == PermissionAnswer::Later)
        throw engine::PreconditionError("Permissions::SetAnswer(\"" + _permission +
                                        "\"): a later answer must end in Granted or Denied");
    if (_delaySeconds < 0)
        throw engine::PreconditionError("Permissions::SetAnswer(\"" + _permission + "\"): the delay must be >= 0");
    // Adds an entry when the name is not listed; both checks come first, so a throw leaves the
    // table unchanged.
    PermissionSetting& setting = state->settings[_permission];
    setting.Answer = _answer;
    setting.DelaySeconds = _delaySeconds;
    setting.LaterAnswer = _laterAnswer;
}

} // namespace device
