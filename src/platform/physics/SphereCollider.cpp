/*
 * Gives a sphere collider its named template fields and builds the Bullet sphere for a given
 * object scale.
 */
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/detail/ColliderShape.h"

namespace physics {

void SphereCollider::DescribeType(engine::TypeBuilder<SphereCollider>& _type) {
    _type.Base<Collider>().Field("Center", &SphereCollider::Center).Field("Radius", &SphereCollider::Radius);
}

std::unique_ptr<detail::ColliderShape> SphereCollider::BuildShape(const glm::vec3& _scale) const {
    // The sign of Radius is dropped: -0.5 under scale (1, 3, 2) gives 1.5. Center plays no part
    // here; LocalCenter() reports it.
    const float radius = std::abs(Radius) * std::max({_scale.x, _scale.y, _scale.z});
    auto shape = std::make_unique<detail::ColliderShape>();
    shape->Shape = std::make_unique<btSphereShape>(radius);
    return shape;
}

} // namespace physics
