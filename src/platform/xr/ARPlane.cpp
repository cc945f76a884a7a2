/*
 * Answers geometric questions about a plane from its boundary polygon and its object's transform,
 * and changes neither.
 */
#include "platform/xr/ARPlane.h"

#include <algorithm>

#include "platform/engine/Transform.h"

namespace xr {

void ARPlane::DescribeType(engine::TypeBuilder<ARPlane>&) {}

glm::vec2 ARPlane::GetExtents() const {
    if (boundary.empty()) return glm::vec2(0.f);
    glm::vec2 lo = boundary.front(), hi = boundary.front();
    for (const glm::vec2& p : boundary) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return (hi - lo) * 0.5f;
}

glm::vec3 ARPlane::GetNormal() const { return glm::normalize(GetTransform()->GetRotation() * glm::vec3(0.f, 1.f, 0.f)); }

bool ARPlane::ContainsInPolygon(const glm::vec3& _worldPoint) const {
    if (boundary.size() < 3) return false;
    // Into the plane's frame without scale: the boundary is in metres of session space.
    const engine::Transform* t = GetTransform();
    // Only x and z are used afterwards, so the point's height above the plane does not matter.
    const glm::vec3 local = glm::inverse(t->GetRotation()) * (_worldPoint - t->GetPosition());
    const glm::vec2 p(local.x, local.z);
    const size_t n = boundary.size();
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 a = boundary[i], b = boundary[(i + 1) % n];
        const glm::vec2 ab = b - a, ap = p - a;
        // A negative cross product puts the point right of a counter-clockwise edge, thus outside:
        // for edge (0,0) to (1,0) and point (0.5,-0.1) it is -0.1. The small tolerance accepts
        // points on the edge despite rounding.
        if (ab.x * ap.y - ab.y * ap.x < -1e-6f) return false;
    }
    return true;
}

} // namespace xr
