/*
 * Looks up the script host afresh on every call and runs the given call on it synchronously.
 */
#include "scripting/PhysicsContactForwarding.h"

#include "platform/engine/Log.h"
#include "platform/script/ScriptError.h"
#include "tracking/ARAlgorithmFactory.h"

namespace TesselModule::Runtime::Cores::Common {

void ForwardToScriptHost(const std::function<void(TesselHook&)>& _call) {
    TesselHook* host = ARAlgorithm::ARAlgorithmFactory::GetAlgorithmFactory().tesselHook.get();
    if (!host) return;
    // Only ScriptError is caught here; an exception of another type passes on to the caller.
    try {
        _call(*host);
    } catch (const script::ScriptError& _error) {
        engine::Log::Error(_error.what());
    }
}

} // namespace TesselModule::Runtime::Cores::Common
