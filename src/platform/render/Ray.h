#pragma once
// render::Ray: an origin and a unit direction in world space (cameras' screen-point rays).
#include <glm/vec3.hpp>

namespace render {

struct Ray {
    glm::vec3 Origin{0.f};
    glm::vec3 Direction{0.f, 0.f, 1.f};
    glm::vec3 GetPoint(float _distance) const { return Origin + Direction * _distance; }
};

} // namespace render
