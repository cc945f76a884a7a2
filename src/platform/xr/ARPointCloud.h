#pragma once
// xr::ARPointCloud: the feature points seen so far, in the point cloud's local space (its
// object sits at the session origin's pose under "Trackables").
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/ComponentRegistry.h"
#include "platform/xr/ARTrackable.h"

namespace xr {

class ARPointCloud : public ARTrackable {
    TESSEL_COMPONENT(ARPointCloud)
public:
    const std::vector<glm::vec3>& GetPositions() const { return positions; }
    void SetPositions(std::vector<glm::vec3> _positions) { positions = std::move(_positions); }

private:
    std::vector<glm::vec3> positions;
};

} // namespace xr
