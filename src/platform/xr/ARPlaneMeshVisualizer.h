#pragma once
// xr::ARPlaneMeshVisualizer: shows the ARPlane on its object as a translucent surface (an
// unlit triangle fan of the boundary, drawn from both sides) and, on the child "Boundary"
// when the object has one, an outline. Rebuilds when the boundary changes (checked each
// Update); hides nothing itself. Template fields: "FaceColor", "LineColor", "LineWidth".
// Main thread only.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace render {
class Mesh;
class Material;
}

namespace xr {

class ARPlaneMeshVisualizer : public engine::Behaviour {
    TESSEL_COMPONENT(ARPlaneMeshVisualizer)
public:
    glm::vec4 FaceColor{1.f, 1.f, 1.f, 0.35f};
    glm::vec4 LineColor{0.f, 0.f, 0.f, 1.f};
    float LineWidth = 2.f;

    void Update() override;

private:
    void Rebuild(const std::vector<glm::vec2>& _boundary);
    std::vector<glm::vec2> shown;
    bool built = false;
    std::shared_ptr<render::Mesh> face, outline;
};

} // namespace xr
