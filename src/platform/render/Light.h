#pragma once
// render::Light: a directional light shining along its transform's forward (+Z). The renderer
// uses the first four active and enabled lights in hierarchy order; with none, lit surfaces
// get the ambient term only (RenderSettings). Main thread.
#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace render {

class Light : public engine::Behaviour {
    TESSEL_COMPONENT(Light)
public:
    glm::vec4 Color{1.f, 1.f, 1.f, 1.f};
    float Intensity = 1.f;

    // World-space direction the light travels.
    glm::vec3 GetDirection() const;
};

} // namespace render
