#pragma once
// xr::SensorDepth: the depth image of the simulated sensor's view, at a small resolution. It
// is drawn from the same surfaces the sensor's camera draws (planes, pictures, occluder
// boxes; both faces of each, as the visuals are two-sided) with the sensor's projection from
// one device pose, so whatever stands between the camera and a point hides it. Plane and
// feature-point detection ask it what the camera sees. Drawn on the CPU: no GPU read-back
// stall, the same answer with or without a graphics device, deterministic. Any thread once
// built; a plain value.
#include <vector>

#include "platform/xr/SimulatedWorld.h"

namespace xr {

class SensorDepth {
public:
    // Width of the depth image; the height follows the sensor image's aspect.
    static constexpr int Columns = 128;

    SensorDepth() = default;
    SensorDepth(const SimulatedWorld& _world, const Pose& _device);

    // True when _point (session space) is inside the sensor's image and detection range
    // (Euclidean, [NearRange, FarRange]) and nothing the sensor draws lies in front of it.
    bool Sees(const glm::vec3& _point) const;

    int Width() const { return width; }
    int Height() const { return height; }
    // Distance along the view axis of the nearest surface at pixel (x, y) (row 0 at the top);
    // infinity where only the background is seen.
    float DepthAt(int _x, int _y) const { return depth[size_t(_y) * size_t(width) + size_t(_x)]; }

private:
    Pose device;
    SensorSettings settings;
    float tanHalf = 0.f, aspect = 1.f;
    int width = 0, height = 0;
    std::vector<float> depth;
};

} // namespace xr
