#pragma once
// The Bullet objects behind PhysicsWorld. Implementation-only header: it includes Bullet.
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "platform/physics/detail/ColliderShape.h"

namespace physics {
class Collider;
}

namespace physics::detail {

// Colliders on one scene object never pair up.
struct SameObjectFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* _a, btBroadphaseProxy* _b) const override;
};

struct BulletWorld {
    btDefaultCollisionConfiguration Configuration;
    btCollisionDispatcher Dispatcher{&Configuration};
    btDbvtBroadphase Broadphase;
    btCollisionWorld World{&Dispatcher, &Broadphase, &Configuration};
    SameObjectFilter Filter;

    BulletWorld() { World.getPairCache()->setOverlapFilterCallback(&Filter); }
};

// One collider's Bullet object; in the world only while it has a shape.
struct Body {
    physics::Collider* Owner = nullptr;
    std::unique_ptr<ColliderShape> Shape;
    btCollisionObject Object;
    std::vector<float> Key;  // ShapeKey and scale the shape was built for
    bool Built = false;
    bool InWorld = false;
};

} // namespace physics::detail
