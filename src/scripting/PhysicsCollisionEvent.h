#pragma once
// PhysicsCollisionEvent: placed on a content object, hands the other object of each of its
// collisions (enter / stay / exit) to the current script host (the algorithm factory's
// tesselHook); does nothing while there is none. A script exception is logged as an error:
// it must not unwind through the physics world's delivery. Main thread only.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/physics/ICollisionReceiver.h"

namespace TesselModule::Runtime::Cores::Common {

class PhysicsCollisionEvent : public engine::Behaviour, public physics::ICollisionReceiver {
    TESSEL_COMPONENT(PhysicsCollisionEvent)
public:
    void OnCollisionEnter(const physics::Collision& _collision) override;
    void OnCollisionStay(const physics::Collision& _collision) override;
    void OnCollisionExit(const physics::Collision& _collision) override;
};

} // namespace TesselModule::Runtime::Cores::Common
