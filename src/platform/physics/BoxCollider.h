#pragma once
// physics::BoxCollider: an oriented box of Size (local units) around Center in its object's
// local space. Template fields: "Center", "Size", plus "IsTrigger".
#include "platform/physics/Collider.h"

namespace physics {

class BoxCollider : public Collider {
    TESSEL_COMPONENT(BoxCollider)
public:
    glm::vec3 Center{0.f};
    glm::vec3 Size{1.f};

    std::unique_ptr<detail::ColliderShape> BuildShape(const glm::vec3& _scale) const override;
    std::vector<float> ShapeKey() const override;
    glm::vec3 LocalCenter() const override { return Center; }
};

} // namespace physics
