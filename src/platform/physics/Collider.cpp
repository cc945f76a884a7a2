#include "platform/physics/Collider.h"

#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace physics {

void Collider::DescribeType(engine::TypeBuilder<Collider>& _type) {
    _type.Field("IsTrigger", &Collider::IsTrigger);
}

void Collider::OnEnable() { engine::Engine::Current().GetSubsystem<PhysicsWorld>().Add(*this); }

void Collider::OnDisable() {
    // The world outlives the scene (subsystems go after it), so the pointer is still good
    // during engine shutdown.
    if (world) world->Remove(*this);
}

} // namespace physics
