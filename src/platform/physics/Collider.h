#pragma once
// physics::Collider: the base of the shapes that take part in contacts and ray casts. A
// collider is a behaviour so that it follows the engine's enable rules: it is in the physics
// world exactly while it is active and enabled (template field "Enabled"), and leaves it when
// disabled, deactivated or destroyed. Every collider is kinematic: each fixed step it takes
// its object's world position, rotation and lossy scale (absolute values); a shape whose
// fields or scale changed is rebuilt then. Fields may be changed at any time on the main
// thread; they take effect at the next fixed step or ray cast.
// Colliders on the same scene object never touch each other.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace physics {

class PhysicsWorld;
namespace detail {
struct ColliderShape;
}

class Collider : public engine::Behaviour {
public:
    bool IsTrigger = false;  // template field "IsTrigger"

    static void DescribeType(engine::TypeBuilder<Collider>& _type);

    // True while the collider is registered with the physics world.
    bool IsInWorld() const { return world != nullptr; }

    // The shape in the object's local space, at _scale (absolute lossy scale), or null when
    // there is nothing to collide (an empty mesh). Called by the world only.
    virtual std::unique_ptr<detail::ColliderShape> BuildShape(const glm::vec3& _scale) const = 0;
    // The values BuildShape depends on; a change rebuilds the shape.
    virtual std::vector<float> ShapeKey() const = 0;
    // Offset of the shape's origin in the object's local space.
    virtual glm::vec3 LocalCenter() const { return glm::vec3(0.f); }

protected:
    Collider() = default;
    void OnEnable() final;
    void OnDisable() final;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world = nullptr;
};

} // namespace physics
