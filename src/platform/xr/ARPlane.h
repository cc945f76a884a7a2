#pragma once
// xr::ARPlane: a detected plane. Its object sits at the plane's pose (local +Y is the plane's
// normal); Boundary is the part seen so far, a convex polygon in the plane's local x and z,
// counter-clockwise seen from +Y. It grows as more of the real plane is seen.
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/ComponentRegistry.h"
#include "platform/xr/ARTrackable.h"
#include "platform/xr/SimulatedWorld.h"

namespace xr {

class ARPlane : public ARTrackable {
    TESSEL_COMPONENT(ARPlane)
public:
    PlaneAlignment GetAlignment() const { return alignment; }
    const std::vector<glm::vec2>& GetBoundary() const { return boundary; }
    glm::vec2 GetExtents() const;  // half size of the boundary's bounding box
    glm::vec3 GetNormal() const;   // world space
    // True when the world point lies on the plane's boundary polygon (projected along the
    // normal).
    bool ContainsInPolygon(const glm::vec3& _worldPoint) const;

    // Set by the plane manager.
    void SetShape(PlaneAlignment _alignment, std::vector<glm::vec2> _boundary) {
        alignment = _alignment;
        boundary = std::move(_boundary);
    }

private:
    PlaneAlignment alignment = PlaneAlignment::HorizontalUp;
    std::vector<glm::vec2> boundary;
};

} // namespace xr
