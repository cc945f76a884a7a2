#include "platform/xr/SensorDepth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace xr {
namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

// A flat convex surface: polygon in the local XZ plane of its pose.
struct Flat {
    Pose Placed;
    std::vector<glm::vec2> Polygon;
};

struct Box {
    Pose Placed;
    glm::vec3 Half;
};

bool Inside(const std::vector<glm::vec2>& _polygon, const glm::vec2& _p) {
    for (size_t i = 0; i < _polygon.size(); ++i) {
        const glm::vec2 a = _polygon[i], b = _polygon[(i + 1) % _polygon.size()];
        if ((b.x - a.x) * (_p.y - a.y) - (b.y - a.y) * (_p.x - a.x) < 0.f) return false;
    }
    return true;
}

// Ray parameter of the hit with the surface, infinity without one. Rays are in the
// surface's local space.
float Hit(const std::vector<glm::vec2>& _polygon, const glm::vec3& _origin, const glm::vec3& _direction) {
    if (std::abs(_direction.y) < 1e-9f) return Infinity;
    const float t = -_origin.y / _direction.y;
    if (t <= 0.f) return Infinity;
    const glm::vec3 p = _origin + _direction * t;
    return Inside(_polygon, {p.x, p.z}) ? t : Infinity;
}

// Slab test; the ray's nearest entry (or exit, from inside the box).
float Hit(const glm::vec3& _half, const glm::vec3& _origin, const glm::vec3& _direction) {
    float enter = -Infinity, leave = Infinity;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(_direction[axis]) < 1e-9f) {
            if (std::abs(_origin[axis]) > _half[axis]) return Infinity;
            continue;
        }
        float a = (-_half[axis] - _origin[axis]) / _direction[axis];
        float b = (_half[axis] - _origin[axis]) / _direction[axis];
        if (a > b) std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    if (enter > leave || leave <= 0.f) return Infinity;
    return enter > 0.f ? enter : leave;
}

} // namespace

SensorDepth::SensorDepth(const SimulatedWorld& _world, const Pose& _device)
    : device(_device), settings(_world.Sensor) {
    tanHalf = std::tan(glm::radians(settings.VerticalFieldOfView) * 0.5f);
    aspect = float(settings.ImageWidth) / float(settings.ImageHeight);
    width = Columns;
    height = std::max(1, int(std::lround(Columns / aspect)));
    depth.assign(size_t(width) * size_t(height), Infinity);

    std::vector<Flat> flats;
    for (const WorldPlane& plane : _world.Planes) flats.push_back({plane.Pose, plane.Polygon});
    for (const WorldPicture& picture : _world.Pictures) {
        const float w = picture.Width * 0.5f, h = picture.Height() * 0.5f;
        flats.push_back({picture.Pose, {{-w, -h}, {w, -h}, {w, h}, {-w, h}}});
    }
    std::vector<Box> boxes;
    for (const WorldOccluder& occluder : _world.Occluders) boxes.push_back({occluder.Pose, occluder.Size * 0.5f});

    // Each surface's frame sees the camera's position and axes once; per pixel only the
    // direction is combined from them.
    struct Local {
        glm::vec3 Origin, Right, Up, Forward;
    };
    auto localOf = [&](const Pose& _surface) {
        const glm::quat toLocal = glm::inverse(_surface.Rotation);
        return Local{toLocal * (device.Position - _surface.Position), toLocal * (device.Rotation * glm::vec3(1, 0, 0)),
                     toLocal * (device.Rotation * glm::vec3(0, 1, 0)), toLocal * (device.Rotation * glm::vec3(0, 0, 1))};
    };
    std::vector<Local> flatFrames, boxFrames;
    for (const Flat& f : flats) flatFrames.push_back(localOf(f.Placed));
    for (const Box& b : boxes) boxFrames.push_back(localOf(b.Placed));

    for (int y = 0; y < height; ++y) {
        const float v = (1.f - 2.f * (float(y) + 0.5f) / float(height)) * tanHalf;
        for (int x = 0; x < width; ++x) {
            const float u = (2.f * (float(x) + 0.5f) / float(width) - 1.f) * tanHalf * aspect;
            // The view direction with unit forward component: ray parameters are view depths.
            float nearest = Infinity;
            for (size_t i = 0; i < flats.size(); ++i) {
                const Local& l = flatFrames[i];
                nearest = std::min(nearest, Hit(flats[i].Polygon, l.Origin, l.Right * u + l.Up * v + l.Forward));
            }
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Local& l = boxFrames[i];
                nearest = std::min(nearest, Hit(boxes[i].Half, l.Origin, l.Right * u + l.Up * v + l.Forward));
            }
            depth[size_t(y) * size_t(width) + size_t(x)] = nearest;
        }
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
