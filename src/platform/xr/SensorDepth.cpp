#include "platform/xr/SensorDepth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace xr {
namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

// Plain floats in the per-pixel loop: it runs for every pixel and surface, and Debug builds
// do not inline vector types.
struct Axes {
    float O[3], R[3], U[3], F[3];  // camera position and right, up, forward axes in the surface's frame
    void Direction(float _u, float _v, float (&_d)[3]) const {
        for (int i = 0; i < 3; ++i) _d[i] = R[i] * _u + U[i] * _v + F[i];
    }
};

Axes AxesIn(const Pose& _surface, const Pose& _device) {
    const glm::quat toLocal = glm::inverse(_surface.Rotation);
    const glm::vec3 o = toLocal * (_device.Position - _surface.Position);
    const glm::vec3 r = toLocal * (_device.Rotation * glm::vec3(1, 0, 0));
    const glm::vec3 u = toLocal * (_device.Rotation * glm::vec3(0, 1, 0));
    const glm::vec3 f = toLocal * (_device.Rotation * glm::vec3(0, 0, 1));
    return Axes{{o.x, o.y, o.z}, {r.x, r.y, r.z}, {u.x, u.y, u.z}, {f.x, f.y, f.z}};
}

// A flat convex surface in its local XZ plane; each edge as a x + b z + c >= 0 inside.
struct Flat {
    Axes View;
    std::vector<float> Edges;  // a, b, c per edge

    Flat(const Pose& _pose, const std::vector<glm::vec2>& _polygon, const Pose& _device) : View(AxesIn(_pose, _device)) {
        for (size_t i = 0; i < _polygon.size(); ++i) {
            const glm::vec2 p = _polygon[i], q = _polygon[(i + 1) % _polygon.size()];
            Edges.insert(Edges.end(), {-(q.y - p.y), q.x - p.x, (q.y - p.y) * p.x - (q.x - p.x) * p.y});
        }
    }
    // Ray parameter of the hit (the view depth: directions have unit forward), else infinity.
    float Hit(float _u, float _v) const {
        float d[3];
        View.Direction(_u, _v, d);
        if (d[1] > -1e-9f && d[1] < 1e-9f) return Infinity;
        const float t = -View.O[1] / d[1];
        if (t <= 0.f) return Infinity;
        const float x = View.O[0] + d[0] * t, z = View.O[2] + d[2] * t;
        for (size_t i = 0; i < Edges.size(); i += 3)
            if (Edges[i] * x + Edges[i + 1] * z + Edges[i + 2] < 0.f) return Infinity;
        return t;
    }
};

// A box centred on its pose: slab test, the nearest entry (or the exit, from inside).
struct Box {
    Axes View;
    float Half[3];

    Box(const WorldOccluder& _occluder, const Pose& _device)
        : View(AxesIn(_occluder.Pose, _device)),
          Half{_occluder.Size.x * 0.5f, _occluder.Size.y * 0.5f, _occluder.Size.z * 0.5f} {}
    float Hit(float _u, float _v) const {
        float d[3];
        View.Direction(_u, _v, d);
        float enter = -Infinity, leave = Infinity;
        for (int axis = 0; axis < 3; ++axis) {
            const float o = View.O[axis];
            if (d[axis] > -1e-9f && d[axis] < 1e-9f) {
                if (o > Half[axis] || o < -Half[axis]) return Infinity;
                continue;
            }
            float a = (-Half[axis] - o) / d[axis], b = (Half[axis] - o) / d[axis];
            if (a > b) std::swap(a, b);
            if (a > enter) enter = a;
            if (b < leave) leave = b;
        }
        if (enter > leave || leave <= 0.f) return Infinity;
        return enter > 0.f ? enter : leave;
    }
};

} // namespace

SensorDepth::SensorDepth(const SimulatedWorld& _world, const Pose& _device)
    : device(_device), settings(_world.Sensor) {
    tanHalf = std::tan(glm::radians(settings.VerticalFieldOfView) * 0.5f);
    aspect = float(settings.ImageWidth) / float(settings.ImageHeight);
    width = Columns;
    height = std::max(1, int(std::lround(Columns / aspect)));
    depth.assign(size_t(width) * size_t(height), Infinity);

    // Each surface is drawn over the pixels its corners project to (all of them when a corner
    // lies behind the camera): most are small in the image.
    auto pixelsOf = [&](const std::vector<glm::vec3>& _corners) {
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        const glm::quat toView = glm::inverse(device.Rotation);
        for (const glm::vec3& corner : _corners) {
            const glm::vec3 view = toView * (corner - device.Position);
            if (view.z <= 1e-3f) return glm::ivec4(0, 0, width - 1, height - 1);
            const float px = (view.x / view.z / (tanHalf * aspect) + 1.f) * 0.5f * float(width) - 0.5f;
            const float py = (1.f - view.y / view.z / tanHalf) * 0.5f * float(height) - 0.5f;
            x0 = std::min(x0, int(std::floor(px)) - 1);
            x1 = std::max(x1, int(std::ceil(px)) + 1);
            y0 = std::min(y0, int(std::floor(py)) - 1);
            y1 = std::max(y1, int(std::ceil(py)) + 1);
        }
        return glm::ivec4(std::max(x0, 0), std::max(y0, 0), std::min(x1, width - 1), std::min(y1, height - 1));
    };
    auto draw = [&](const auto& _surface, const glm::ivec4& _pixels) {
        for (int y = _pixels.y; y <= _pixels.w; ++y) {
            const float v = (1.f - 2.f * (float(y) + 0.5f) / float(height)) * tanHalf;
            float* row = &depth[size_t(y) * size_t(width)];
            for (int x = _pixels.x; x <= _pixels.z; ++x) {
                const float u = (2.f * (float(x) + 0.5f) / float(width) - 1.f) * tanHalf * aspect;
                row[x] = std::min(row[x], _surface.Hit(u, v));
            }
        }
    };
    auto drawFlat = [&](const Pose& _pose, const std::vector<glm::vec2>& _polygon) {
        std::vector<glm::vec3> corners;
        for (const glm::vec2& p : _polygon) corners.push_back(_pose.Position + _pose.Rotation * glm::vec3(p.x, 0.f, p.y));
        draw(Flat(_pose, _polygon, device), pixelsOf(corners));
    };
    for (const WorldPlane& plane : _world.Planes) drawFlat(plane.Pose, plane.Polygon);
    for (const WorldPicture& picture : _world.Pictures) {
        const float w = picture.Width * 0.5f, h = picture.Height() * 0.5f;
        drawFlat(picture.Pose, {{-w, -h}, {w, -h}, {w, h}, {-w, h}});
    }
    for (const WorldOccluder& occluder : _world.Occluders) {
        std::vector<glm::vec3> corners;
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 sign(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
            corners.push_back(occluder.Pose.Position + occluder.Pose.Rotation * (sign * occluder.Size * 0.5f));
        }
        draw(Box(occluder, device), pixelsOf(corners));
    }
}

bool SensorDepth::Sees(const glm::vec3& _point) const {
    if (depth.empty()) return false;
    const glm::vec3 offset = _point - device.Position;
    const float distance = glm::length(offset);
    if (distance < settings.NearRange || distance > settings.FarRange) return false;
    const glm::vec3 view = glm::inverse(device.Rotation) * offset;
    if (view.z <= 1e-6f) return false;
    const float u = view.x / view.z / (tanHalf * aspect), v = view.y / view.z / tanHalf;
    if (std::abs(u) > 1.f || std::abs(v) > 1.f) return false;
    // The pixel centres around the point: a point on a surface lies between their depths
    // (even where the surface is seen at a grazing angle), one behind a nearer surface does not.
    const float px = (u + 1.f) * 0.5f * float(width) - 0.5f, py = (1.f - v) * 0.5f * float(height) - 0.5f;
    const int x0 = std::clamp(int(std::floor(px)), 0, width - 1), y0 = std::clamp(int(std::floor(py)), 0, height - 1);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float farthest = std::max({DepthAt(x0, y0), DepthAt(x1, y0), DepthAt(x0, y1), DepthAt(x1, y1)});
    return view.z <= farthest + 0.01f + 0.01f * view.z;
}

} // namespace xr
