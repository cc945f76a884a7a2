#pragma once
// PhysicsTriggerEvent: placed on a content object, hands its own object and the other
// collider's object of each trigger contact (enter / stay / exit) to the current script host
// (the algorithm factory's tesselHook); does nothing while there is none. A script exception
// is logged as an error. Main thread only.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/physics/ITriggerReceiver.h"

namespace TesselModule::Runtime::Cores::Common {

class PhysicsTriggerEvent : public engine::Behaviour, public physics::ITriggerReceiver {
    TESSEL_COMPONENT(PhysicsTriggerEvent)
public:
    void OnTriggerEnter(physics::Collider& _other) override;
    void OnTriggerStay(physics::Collider& _other) override;
    void OnTriggerExit(physics::Collider& _other) override;
};

} // namespace TesselModule::Runtime::Cores::Common
