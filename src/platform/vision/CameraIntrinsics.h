#pragma once
// vision::CameraIntrinsics: a pinhole camera without distortion, in pixels (origin at the
// centre of the top-left pixel, y down). The simulated sensor's come from its vertical field
// of view; a real camera's from its calibration.
#include <cmath>

namespace vision {

struct CameraIntrinsics {
    double Fx = 0.0, Fy = 0.0, Cx = 0.0, Cy = 0.0;

    // Square pixels; the principal point at the image centre.
    static CameraIntrinsics FromVerticalFieldOfView(double _degrees, int _width, int _height) {
        const double f = 0.5 * double(_height) / std::tan(_degrees * 0.5 * 3.14159265358979323846 / 180.0);
        return {f, f, 0.5 * double(_width) - 0.5, 0.5 * double(_height) - 0.5};
    }
    // The same camera for an image scaled to _width x _height.
    CameraIntrinsics Scaled(double _sx, double _sy) const {
        return {Fx * _sx, Fy * _sy, (Cx + 0.5) * _sx - 0.5, (Cy + 0.5) * _sy - 0.5};
    }
};

} // namespace vision
