/*
 * Builds the geometry of sliced, tiled and radially filled images, appending to the caller's
 * vector without clearing it. SlicePieces solves each axis on its own through Segments, then pairs
 * every row with every column. RadialTriangles traces the sweep on a unit square and fans it from
 * the centre, scaling the same outline to both area and uv.
 */
#include "platform/ui/detail/ImageMesh.h"

#include <algorithm>
#include <cmath>

namespace ui::detail {
namespace {

// More repeats than this along one side stretch instead: a tiny sprite over a large
// rectangle would otherwise make an unbounded number of quads.
constexpr int MaxTilesPerSide = 256;

struct Segment {
    float Pos0, Pos1, Uv0, Uv1;
};

// One axis: [start border][middle][end border], the middle stretched or repeated.
std::vector<Segment> Segments(float _pos, float _length, float _uv, float _uvLength, float _spriteLength, float _border0,
                              float _border1, bool _tiled) {
    std::vector<Segment> out;
    if (_length <= 0.f || _spriteLength <= 0.f) return out;
    const float perPixel = _uvLength / _spriteLength;
    float b0 = _border0, b1 = _border1;
    // Borders of 30 and 10 over a length of 20 become 15 and 5, leaving no middle. The uv spans
    // below use the unshrunk borders, so the whole border art is squeezed, not cropped.
    if (b0 + b1 > _length) {
        const float shrink = _length / (b0 + b1);
        b0 *= shrink;
        b1 *= shrink;
    }
    const float end = _pos + _length, uvEnd = _uv + _uvLength;
    if (b0 > 0.f) out.push_back({_pos, _pos + b0, _uv, _uv + _border0 * perPixel});
    const float m0 = _pos + b0, m1 = end - b1;
    const float u0 = _uv + _border0 * perPixel, u1 = uvEnd - _border1 * perPixel;
    const float tile = _spriteLength - _border0 - _border1;
    if (m1 > m0) {
        // The tile check comes before the division and keeps the loop below advancing. A middle of
        // 1000 with a tile of 2 would need 500 repeats, so it stretches.
        if (!_tiled || tile <= 0.f || (m1 - m0) / tile > MaxTilesPerSide) {
            out.push_back({m0, m1, u0, u1});
        } else {
            // The tolerance stops rounding from adding a sliver at the end. A tile of 10 over 25
            // gives pieces of 10, 10 and 5, the last with half the uv span.
            for (float p = m0; p < m1 - 1e-4f; p += tile) {
                const float q = std::min(p + tile, m1);
                out.push_back({p, q, u0, u0 + (u1 - u0) * (q - p) / tile});
            }
        }
    }
    if (b1 > 0.f) out.push_back({end - b1, end, uvEnd - _border1 * perPixel, uvEnd});
    return out;
}

// Dividing by the larger component pushes the direction out to the square's edge: 45 degrees gives
// (1, 1).
glm::vec2 BoundaryPoint(float _angle) {
    const glm::vec2 d(std::cos(_angle), std::sin(_angle));
    return d / std::max(std::abs(d.x), std::abs(d.y));
}

} // namespace

void SlicePieces(const engine::Rect& _area, const render::Rect& _uv, const glm::vec2& _spriteSize,
                 const glm::vec4& _border, bool _tiled, std::vector<ImagePiece>& _out) {
    const auto xs = Segments(_area.X, _area.Width, _uv.X, _uv.Width, _spriteSize.x, _border.x, _border.z, _tiled);
    const auto ys = Segments(_area.Y, _area.Height, _uv.Y, _uv.Height, _spriteSize.y, _border.y, _border.w, _tiled);
    for (const Segment& y : ys)
        for (const Segment& x : xs)
            _out.push_back({{x.Pos0, y.Pos0, x.Pos1 - x.Pos0, y.Pos1 - y.Pos0}, {x.Uv0, y.Uv0, x.Uv1 - x.Uv0, y.Uv1 - y.Uv0}});
}

void RadialTriangles(const engine::Rect& _area, const render::Rect& _uv, float _amount, int _origin, bool _clockwise,
                     std::vector<ImageTriangle>& _out) {
    const float amount = std::clamp(_amount, 0.f, 1.f);
    if (amount <= 0.f) return;
    constexpr float Pi = 3.14159265358979f;
    constexpr float OriginAngles[4] = {-Pi / 2, 0.f, Pi / 2, Pi};  // bottom, right, top, left
    const float start = OriginAngles[std::clamp(_origin, 0, 3)];
    const float sweep = amount * 2.f * Pi;
    const float sign = _clockwise ? -1.f : 1.f;
    // The sweep's outline in the unit square: its start, the corners it passes, its end.
    std::vector<glm::vec2> outline{BoundaryPoint(start)};
    // The corners (odd multiples of 45 degrees) inside the sweep, in sweep order.
    std::vector<std::pair<float, glm::vec2>> corners;
    for (int k = 0; k < 4; ++k) {
        const float corner = Pi / 4 + Pi / 2 * static_cast<float>(k);
        // fmod keeps the dividend's sign, so negative results are lifted by a full turn. A
        // clockwise quarter from the bottom finds the 225 degree corner at 45 degrees along, and
        // the other three beyond the sweep.
        float along = std::fmod((corner - start) * sign, 2.f * Pi);
        if (along < 0.f) along += 2.f * Pi;
        // Strictly less, because a corner exactly at the sweep's end is added as the end point.
        if (along < sweep) corners.emplace_back(along, BoundaryPoint(corner));
    }
    std::sort(corners.begin(), corners.end(), [](const auto& _a, const auto& _b) { return _a.first < _b.first; });
    for (const auto& c : corners) outline.push_back(c.second);
    outline.push_back(BoundaryPoint(start + sign * sweep));

    const glm::vec2 half(_area.Width * 0.5f, _area.Height * 0.5f), centre(_area.X + half.x, _area.Y + half.y);
    const glm::vec2 uvHalf(_uv.Width * 0.5f, _uv.Height * 0.5f), uvCentre(_uv.X + uvHalf.x, _uv.Y + uvHalf.y);
    // Each neighbouring outline pair makes one triangle with the centre; a full sweep has six
    // points and so five triangles.
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        const glm::vec2 a = outline[i], b = outline[i + 1];
        _out.push_back({{centre, centre + a * half, centre + b * half}, {uvCentre, uvCentre + a * uvHalf, uvCentre + b * uvHalf}});
    }
}

} // namespace ui::detail
