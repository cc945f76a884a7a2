/*
 * Casts a ray against the planes, feature points and images detected so far and returns the hits
 * sorted by distance. The screen-point overload turns a pixel into a ray through the origin's
 * camera and passes it to the ray overload, which does the testing. That one normalises the ray,
 * gathers trackables under the origin's container, and tests each requested kind in turn. Planes
 * and images share one ray-plane intersection; feature points use their distance from the ray.
 * Casting works only between OnEnable and OnDisable, while the subsystem runs.
 */
#include "platform/xr/ARRaycastManager.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/xr/ARPlane.h"
#include "platform/xr/ARPointCloud.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/ARTrackedImage.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {
namespace {

// A ray passing this close to a feature point hits it (metres).
constexpr float FeaturePointRadius = 0.02f;

// Ray against the plane through _pose with normal local +Y: the distance along the ray and the
// hit in the pose's local x and z; nothing when parallel or behind the ray.
struct PlaneHit {
    float Distance;
    glm::vec2 Local;
};
// Divides the plane's offset along the normal by the ray's speed along it. From (0, 2, 0) looking
// down (0, -1, 0) at a plane at height 0, that is -2 / -1 = 2. From below both signs flip, so the
// back side is hit too.
std::optional<PlaneHit> IntersectPlane(const render::Ray& _ray, const glm::vec3& _position, const glm::quat& _rotation) {
    const glm::vec3 normal = _rotation * glm::vec3(0.f, 1.f, 0.f);
    const float denominator = glm::dot(_ray.Direction, normal);
    if (std::abs(denominator) < 1e-6f) return std::nullopt;
    const float t = glm::dot(_position - _ray.Origin, normal) / denominator;
    // Written as a negated comparison so that a NaN distance is rejected as well.
    if (!(t > 0.f)) return std::nullopt;
    // Undoing the rotation expresses the offset in the plane's own axes; its y is about zero there
    // and is dropped.
    const glm::vec3 local = glm::inverse(_rotation) * (_ray.GetPoint(t) - _position);
    return PlaneHit{t, {local.x, local.z}};
}

} // namespace

// The rig's origin: on this object, below it (the rig root carries the manager), or above it.
const ARSessionOrigin* ARRaycastManager::FindOrigin() const {
    if (const ARSessionOrigin* origin = GetComponent<ARSessionOrigin>()) return origin;
    if (const ARSessionOrigin* origin = GetComponentInChildren<ARSessionOrigin>(true)) return origin;
    return GetComponentInParent<ARSessionOrigin>();
}

void ARRaycastManager::DescribeType(engine::TypeBuilder<ARRaycastManager>&) {}

XRRaycastSubsystem* ARRaycastManager::GetSubsystem() const {
    return subsystem.Get();
}

void ARRaycastManager::Awake() {
    if (detail::ProfileSupports(capability::Session)) subsystem.Create();
}

void ARRaycastManager::OnEnable() {
    if (XRRaycastSubsystem* s = GetSubsystem()) s->Start();
}

void ARRaycastManager::OnDisable() {
    if (XRRaycastSubsystem* s = GetSubsystem()) s->Stop();
}

void ARRaycastManager::OnDestroy() {
    subsystem.Destroy();
}

bool ARRaycastManager::Raycast(const glm::vec2& _screenPoint, std::vector<ARRaycastHit>& _hits,
                               TrackableType _trackableTypes) {
    // Cleared here as well, because the return for a missing camera never reaches the other
    // overload.
    _hits.clear();
    const ARSessionOrigin* origin = FindOrigin();
    const render::Camera* camera = origin ? origin->Camera.Get() : nullptr;
    if (!camera) return false;
    return Raycast(camera->ScreenPointToRay(_screenPoint), _hits, _trackableTypes);
}

bool ARRaycastManager::Raycast(const render::Ray& _ray, std::vector<ARRaycastHit>& _hits, TrackableType _trackableTypes) {
    _hits.clear();
    XRRaycastSubsystem* s = GetSubsystem();
    if (!s || !s->IsRunning() || !IsActiveAndEnabled()) return false;
    const float length = glm::length(_ray.Direction);
    // A zero direction has no length to divide by, and a NaN length fails this test too.
    if (!(length > 0.f)) return false;
    // A unit direction makes distances world units whatever length the caller passed: with (0, 0,
    // -2), a surface 3 away reports 3, not 1.5.
    const render::Ray ray{_ray.Origin, _ray.Direction / length};

    // What the origin has detected: the active trackables under its container; without an
    // origin, every active one in the scene.
    const ARSessionOrigin* origin = FindOrigin();
    // Also null when the origin has no container, in which case the whole scene is searched.
    const engine::Transform* container = origin ? origin->TrackablesParent.Get() : nullptr;
    auto collect = [&]<class T>() {
        return container ? container->GetSceneObject()->GetComponentsInChildren<T>(false)
                         : engine::SceneObject::FindObjectsOfType<T>(false);
    };

    if (HasFlag(_trackableTypes, TrackableType::Planes)) {
        for (ARPlane* plane : collect.template operator()<ARPlane>()) {
            if (!plane->GetTrackableId().IsValid()) continue;
            const engine::Transform* t = plane->GetTransform();
            const auto hit = IntersectPlane(ray, t->GetPosition(), t->GetRotation());
            if (!hit) continue;
            TrackableType type = TrackableType::None;
            const glm::vec3 point = ray.GetPoint(hit->Distance);
            // Tested from tightest to loosest, so a plane adds at most one hit, typed by the
            // narrowest requested test it passes. On an L-shaped boundary spanning 0 to 2 with its
            // notch above (1, 1), a hit at (1.5, 1.5) misses the polygon but lies within the
            // bounds. If only bounds are requested, a hit inside the polygon is reported as
            // PlaneWithinBounds.
            if (HasFlag(_trackableTypes, TrackableType::PlaneWithinPolygon) && plane->ContainsInPolygon(point)) {
                type = TrackableType::PlaneWithinPolygon;
            } else if (HasFlag(_trackableTypes, TrackableType::PlaneWithinBounds) && !plane->GetBoundary().empty()) {
                // The box starts from the first boundary point, hence the check for an empty
                // boundary. It is measured in the plane's local axes, so it turns with the plane.
                glm::vec2 lo = plane->GetBoundary().front(), hi = lo;
                for (const glm::vec2& p : plane->GetBoundary()) {
                    lo = glm::min(lo, p);
                    hi = glm::max(hi, p);
                }
                if (glm::all(glm::greaterThanEqual(hit->Local, lo)) && glm::all(glm::lessThanEqual(hit->Local, hi)))
                    type = TrackableType::PlaneWithinBounds;
            }
            if (type == TrackableType::None && HasFlag(_trackableTypes, TrackableType::PlaneWithinInfinity))
                type = TrackableType::PlaneWithinInfinity;
            if (type == TrackableType::None) continue;
            _hits.push_back({Pose{point, t->GetRotation()}, hit->Distance, type, plane->GetTrackableId(), plane});
        }
    }
    if (HasFlag(_trackableTypes, TrackableType::FeaturePoint)) {
        for (ARPointCloud* cloud : collect.template operator()<ARPointCloud>()) {
            const engine::Transform* t = cloud->GetTransform();
            for (const glm::vec3& local : cloud->GetPositions()) {
                const glm::vec3 point = t->TransformPoint(local);
                // Projecting onto the unit ray gives the distance to the closest approach. For a
                // ray from zero along z, the point (0.01, 0, 3) gives 3 and lies 0.01 off the ray,
                // a hit; at x = 0.03 it would miss.
                const float along = glm::dot(point - ray.Origin, ray.Direction);
                if (!(along > 0.f) || glm::length(ray.GetPoint(along) - point) > FeaturePointRadius) continue;
                // The pose sits on the feature point itself, not on the ray, and has no rotation
                // since a point has no facing.
                _hits.push_back({Pose{point, glm::quat(1.f, 0.f, 0.f, 0.f)}, along, TrackableType::FeaturePoint,
                                 cloud->GetTrackableId(), cloud});
            }
        }
    }
    if (HasFlag(_trackableTypes, TrackableType::Image)) {
        for (ARTrackedImage* image : collect.template operator()<ARTrackedImage>()) {
            const engine::Transform* t = image->GetTransform();
            const auto hit = IntersectPlane(ray, t->GetPosition(), t->GetRotation());
            // The image is centred on its transform, so a size of 0.2 by 0.1 accepts local x
            // within 0.1 and local z, held in Local.y, within 0.05.
            const glm::vec2 half = image->GetSize() * 0.5f;
            if (!hit || std::abs(hit->Local.x) > half.x || std::abs(hit->Local.y) > half.y) continue;
            _hits.push_back({Pose{ray.GetPoint(hit->Distance), t->GetRotation()}, hit->Distance, TrackableType::Image,
                             image->GetTrackableId(), image});
        }
    }
    // A stable sort keeps equal distances in the order they were added: planes, then feature
    // points, then images.
    std::stable_sort(_hits.begin(), _hits.end(),
                     [](const ARRaycastHit& _a, const ARRaycastHit& _b) { return _a.distance < _b.distance; });
    return !_hits.empty();
}

} // namespace xr
