#pragma once
// xr::PlaneDetectionMode: which plane orientations the plane manager looks for (flags).
#include <cstdint>

namespace xr {

enum class PlaneDetectionMode : int32_t { None = 0, Horizontal = 1, Vertical = 2, Both = 3 };

constexpr bool Detects(PlaneDetectionMode _mode, PlaneDetectionMode _flag) {
    return (static_cast<int32_t>(_mode) & static_cast<int32_t>(_flag)) != 0;
}

} // namespace xr
