#pragma once
// The pixel-rotation formula written out one pixel at a time on one thread: the reference the
// texture tools' parallel loop must match bit for bit (tests) and is measured against (bench).
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/render/Color.h"

namespace tessel_test {

inline std::vector<render::Color32> ReferenceRotation(const std::vector<render::Color32>& _arr, int _w, int _h,
                                                      double _phi) {
    const double s = std::sin(_phi), c = std::cos(_phi);
    const int hx = _w / 2, hy = _h / 2;
    std::vector<render::Color32> out(_arr.size());
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x) {
            const int dx = x - hx, dy = y - hy;
            const long sy = long(std::trunc(c * dy - s * dx + hy));
            const long sx = long(std::trunc(s * dy + c * dx + hx));
            if (0 <= sx && sx < _w && 0 <= sy && sy < _h) out[size_t(y) * _w + x] = _arr[size_t(sy) * _w + sx];
        }
    return out;
}

} // namespace tessel_test
