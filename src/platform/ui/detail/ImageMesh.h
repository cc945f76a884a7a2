#pragma once
// The pieces sliced, tiled and radially filled images are made of (ui-internal): local
// rectangles with their uv rectangles, and triangles with a uv per corner. A sprite pixel is
// one local unit.
#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/RectTransform.h"
#include "platform/render/Rect.h"

namespace ui::detail {

struct ImagePiece {
    engine::Rect Area;
    render::Rect Uv;
};

struct ImageTriangle {
    std::array<glm::vec2, 3> Corners;
    std::array<glm::vec2, 3> Uvs;
};

// Corners keep their border size (shrunk in proportion when the area is smaller than the
// borders); edges and centre stretch (sliced) or repeat at the sprite's size, the last
// repeat cut (tiled). _border: left, bottom, right, top in sprite pixels.
void SlicePieces(const engine::Rect& _area, const render::Rect& _uv, const glm::vec2& _spriteSize,
                 const glm::vec4& _border, bool _tiled, std::vector<ImagePiece>& _out);

// The part _amount (0..1) of the rectangle swept around its centre from _origin (0 bottom,
// 1 right, 2 top, 3 left), clockwise or not; angles are read in the rectangle's own
// proportions, so a quarter is one quadrant.
void RadialTriangles(const engine::Rect& _area, const render::Rect& _uv, float _amount, int _origin, bool _clockwise,
                     std::vector<ImageTriangle>& _out);

} // namespace ui::detail
