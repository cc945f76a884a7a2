/*
 * Relays collision contacts to script through ForwardToScriptHost, which finds the host anew at
 * each contact, so this component keeps no state of its own.
 */
#include "scripting/PhysicsCollisionEvent.h"

#include "platform/physics/Collision.h"
#include "scripting/PhysicsContactForwarding.h"

namespace TesselModule::Runtime::Cores::Common {

void PhysicsCollisionEvent::DescribeType(engine::TypeBuilder<PhysicsCollisionEvent>& _type) { (void)_type; }

void PhysicsCollisionEvent::OnCollisionEnter(const physics::Collision& _collision) {
    // A contact without a scene object is dropped before the host is looked up. Capturing by
    // reference works because ForwardToScriptHost runs the lambda before it returns.
    if (auto* other = _collision.OtherObject) ForwardToScriptHost([&](TesselHook& _host) { _host.OnCollisionEnter(other); });
}
void PhysicsCollisionEvent::OnCollisionStay(const physics::Collision& _collision) {
    if (auto* other = _collision.OtherObject) ForwardToScriptHost([&](TesselHook& _host) { _host.OnCollisionStay(other); });
}
void PhysicsCollisionEvent::OnCollisionExit(const physics::Collision& _collision) {
    if (auto* other = _collision.OtherObject) ForwardToScriptHost([&](TesselHook& _host) { _host.OnCollisionExit(other); });
}

} // namespace TesselModule::Runtime::Cores::Common
