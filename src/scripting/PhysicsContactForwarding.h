#pragma once
// Shared by PhysicsCollisionEvent and PhysicsTriggerEvent: runs a call on the current
// script host, if any, logging script failures as errors.
#include <functional>

#include "scripting/TesselHook.h"

namespace TesselModule::Runtime::Cores::Common {

void ForwardToScriptHost(const std::function<void(TesselHook&)>& _call);

} // namespace TesselModule::Runtime::Cores::Common
