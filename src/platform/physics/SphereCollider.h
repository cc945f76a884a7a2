#pragma once
// physics::SphereCollider: a sphere of Radius around Center in its object's local space.
// Under non-uniform scale the radius follows the largest scale axis, so the sphere stays
// a sphere. Template fields: "Center", "Radius", plus "IsTrigger".
#include "platform/physics/Collider.h"

namespace physics {

class SphereCollider : public Collider {
    TESSEL_COMPONENT(SphereCollider)
public:
    glm::vec3 Center{0.f};
    float Radius = 0.5f;

    std::unique_ptr<detail::ColliderShape> BuildShape(const glm::vec3& _scale) const override;
    std::vector<float> ShapeKey() const override { return {Radius}; }
    glm::vec3 LocalCenter() const override { return Center; }
};

} // namespace physics
