#pragma once
// physics::Collision: what a solid contact tells the behaviours of one party. Built per
// callback and valid only during it; the pointers are live for the call.
#include <vector>

#include <glm/glm.hpp>

namespace engine {
class SceneObject;
}

namespace physics {

class Collider;

struct ContactPoint {
    glm::vec3 Point{0.f};   // world space, midway between the two surfaces
    glm::vec3 Normal{0.f};  // unit, from the other collider towards this one
    float Separation = 0.f; // <= 0: penetration depth as a negative distance
};

struct Collision {
    physics::Collider* Self = nullptr;
    physics::Collider* Other = nullptr;
    engine::SceneObject* OtherObject = nullptr;
    std::vector<ContactPoint> Contacts;
};

} // namespace physics
