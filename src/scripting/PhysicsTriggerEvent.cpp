/*
 * Relays trigger contacts to script through ForwardToScriptHost, passing this component's own
 * scene object first and the other collider's second, so that the host can tell which trigger was
 * touched.
 */
#include "scripting/PhysicsTriggerEvent.h"

#include "platform/physics/Collider.h"
#include "scripting/PhysicsContactForwarding.h"

namespace TesselModule::Runtime::Cores::Common {

void PhysicsTriggerEvent::DescribeType(engine::TypeBuilder<PhysicsTriggerEvent>& _type) { (void)_type; }

void PhysicsTriggerEvent::OnTriggerEnter(physics::Collider& _other) {
    // A collider that yields no scene object is skipped, so the second argument the host receives
    // is not null.
    if (auto* other = _other.GetSceneObject())
        ForwardToScriptHost([&](TesselHook& _host) { _host.OnTriggerEnter(GetSceneObject(), other); });
}
void PhysicsTriggerEvent::OnTriggerStay(physics::Collider& _other) {
    if (auto* other = _other.GetSceneObject())
        ForwardToScriptHost([&](TesselHook& _host) { _host.OnTriggerStay(GetSceneObject(), other); });
}
void PhysicsTriggerEvent::OnTriggerExit(physics::Collider& _other) {
    if (auto* other = _other.GetSceneObject())
        ForwardToScriptHost([&](TesselHook& _host) { _host.OnTriggerExit(GetSceneObject(), other); });
}

} // namespace TesselModule::Runtime::Cores::Common
