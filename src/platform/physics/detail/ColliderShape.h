#pragma once
// A collider's Bullet shape and whatever the shape points into. Implementation-only header:
// it includes Bullet.
#include <memory>

#include <btBulletCollisionCommon.h>

namespace physics::detail {

struct ColliderShape {
    std::unique_ptr<btTriangleMesh> Mesh;  // triangle meshes only; declared first, so it outlives Shape
    std::unique_ptr<btCollisionShape> Shape;
};

} // namespace physics::detail
