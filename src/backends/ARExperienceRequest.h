#pragma once
// ARExperienceRequest: what a Firebase or LeanCloud query command looks up and whom it tells.
// The command keeps its own copy; exactly one of the two callbacks is called per query, on the
// main thread, and an empty one is skipped. Platform is carried for the caller; the commands
// do not use it.
#include <functional>
#include <string>

#include "backends/AppDataOfServerResponse.h"

namespace SQLModule::Runtime {

struct ARExperienceRequest {
    std::string AppUniqueId;
    std::string Platform;
    std::function<void(const AppDataOfServerResponse& _appData)> SucceededCallback;
    std::function<void(const std::string& _msg)> FailedCallback;
};

} // namespace SQLModule::Runtime
