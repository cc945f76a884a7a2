/*
 * Turns Size into a Bullet box of half extents, so Size 2 at scale 3 gives 3, and a negative Size
 * counts as positive; Center affects the pose alone, so ShapeKey leaves it out.
 */
#include "platform/physics/BoxCollider.h"

#include "platform/physics/detail/ColliderShape.h"

namespace physics {

void BoxCollider::DescribeType(engine::TypeBuilder<BoxCollider>& _type) {
    _type.Base<Collider>().Field("Center", &BoxCollider::Center).Field("Size", &BoxCollider::Size);
}

std::unique_ptr<detail::ColliderShape> BoxCollider::BuildShape(const glm::vec3& _scale) const {
    const glm::vec3 half = glm::abs(Size) * _scale * 0.5f;
    auto shape = std::make_unique<detail::ColliderShape>();
    shape->Shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
    return shape;
}

std::vector<float> BoxCollider::ShapeKey() const { return {Size.x, Size.y, Size.z}; }

} // namespace physics
