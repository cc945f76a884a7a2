#pragma once
// xr::ARPointCloudVisualizer: draws the ARPointCloud on its object as points (an unlit point
// mesh on the child "Points" when the object has one, else on the object itself). Rebuilds
// when the positions change (checked each Update). Template fields: "Color", "PointSize"
// (pixels). Main thread only.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace render {
class Mesh;
}

namespace xr {

class ARPointCloudVisualizer : public engine::Behaviour {
    TESSEL_COMPONENT(ARPointCloudVisualizer)
public:
    glm::vec4 Color{1.f, 0.85f, 0.2f, 1.f};
    float PointSize = 5.f;

    void Update() override;

private:
    std::vector<glm::vec3> shown;
    bool built = false;
    std::shared_ptr<render::Mesh> points;
};

} // namespace xr
