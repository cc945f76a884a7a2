#pragma once
// xr::ARRaycastManager: ray casts against what the AR platform has detected. Lives on the
// session origin's object; screen points are pixels of the origin's camera (origin bottom-
// left). Plane hits: PlaneWithinPolygon needs the hit inside the plane's boundary,
// PlaneWithinBounds inside its bounding box, PlaneWithinInfinity anywhere on the infinite
// plane; only planes in front of the ray count, hit from either side. Hits come nearest
// first; the hit pose is the hit point with the plane's rotation. Disabled, or without a
// subsystem ("ar"), every cast answers false with no hits. Main thread only.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/render/Ray.h"
#include "platform/xr/XRSubsystem.h"
#include "platform/xr/XRTypes.h"

namespace xr {

class ARTrackable;

struct ARRaycastHit {
    Pose pose;                      // world space
    float distance = 0.f;           // from the ray's origin, world units
    TrackableType hitType = TrackableType::None;
    TrackableId trackableId;
    ARTrackable* trackable = nullptr;
};

class XRRaycastSubsystem final : public XRSubsystem {};

class ARRaycastManager : public engine::Behaviour {
    TESSEL_COMPONENT(ARRaycastManager)
public:
    // Clears _hits and fills it; true when anything was hit.
    bool Raycast(const glm::vec2& _screenPoint, std::vector<ARRaycastHit>& _hits,
                 TrackableType _trackableTypes = TrackableType::All);
    bool Raycast(const render::Ray& _ray, std::vector<ARRaycastHit>& _hits,
                 TrackableType _trackableTypes = TrackableType::All);

    XRRaycastSubsystem* GetSubsystem() const;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    const class ARSessionOrigin* FindOrigin() const;
    SubsystemSlot<XRRaycastSubsystem> subsystem;
};

} // namespace xr
