#pragma once
// engine::Renderer: the part of a drawable component that the scene's light maps address:
// which entry of the light-map table it samples and where inside that map it lies. The
// renderer of the render module draws through these values; content templates set them.
#include <glm/vec4.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"

namespace engine {

class Renderer : public Component {
    TESSEL_COMPONENT(Renderer)
public:
    int LightmapIndex = -1;                              // -1: not light-mapped
    glm::vec4 LightmapScaleOffset{1.f, 1.f, 0.f, 0.f};   // scale x, y, offset x, y
};

} // namespace engine
