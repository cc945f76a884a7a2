#pragma once
// xr::ARPlaneManager: plane detection. Lives on the session origin's object. While enabled
// and its subsystem runs, each AR frame step finds the world's planes that the sensor sees
// (in range, from their front side, not hidden behind anything - SensorDepth - matching
// requestedDetectionMode) and adds them when enough has been seen for a few frames, then
// grows their boundaries as more is seen: an added plane gets a scene object under the
// origin's "Trackables" made from planePrefab (an empty object "ARPlane <id>" without one),
// with an ARPlane component added when the template has none. planesChanged reports the
// planes added, updated (boundary grew) and removed (by a session reset) in one step.
// Changing the detection mode affects later detection only. A device without "planes" has no
// subsystem: nothing is detected. Main thread only.
#include <memory>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Template.h"
#include "platform/xr/ARPlane.h"
#include "platform/xr/PlaneDetectionMode.h"
#include "platform/xr/XRSubsystem.h"

namespace xr {

struct ARPlanesChangedEventArgs {
    std::vector<ARPlane*> added;
    std::vector<ARPlane*> updated;
    std::vector<ARPlane*> removed;  // their objects are destroyed right after the event
};

class XRPlaneSubsystem final : public XRSubsystem {};

class ARPlaneManager : public engine::Behaviour {
    TESSEL_COMPONENT(ARPlaneManager)
public:
    // A 10 cm cell of a surface counts once the sensor has seen it in this many frames (as a
    // device needs a few frames of a surface before it trusts it); a plane is added with 4.
    static constexpr int FramesToObserve = 3;

    PlaneDetectionMode GetRequestedDetectionMode() const { return requestedDetectionMode; }
    void SetRequestedDetectionMode(PlaneDetectionMode _mode) { requestedDetectionMode = _mode; }

    const std::shared_ptr<const engine::Template>& GetPlanePrefab() const { return planePrefab; }
    void SetPlanePrefab(std::shared_ptr<const engine::Template> _prefab) { planePrefab = std::move(_prefab); }

    engine::Event<const ARPlanesChangedEventArgs&> planesChanged;

    XRPlaneSubsystem* GetSubsystem() const;
    // Planes this manager has reported and not removed, in order of detection.
    std::vector<ARPlane*> GetTrackables() const;
    ARPlane* GetPlane(TrackableId _id) const;

    ARPlaneManager();
    ~ARPlaneManager() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Step();
    void RemoveAll();  // session reset: reports every plane removed, then destroys their objects
    struct Detection;
    PlaneDetectionMode requestedDetectionMode = PlaneDetectionMode::Horizontal;
    std::shared_ptr<const engine::Template> planePrefab;
    SubsystemSlot<XRPlaneSubsystem> subsystem;
    std::vector<std::unique_ptr<Detection>> detections;
    uint64_t stepId = 0;
    uint64_t resetHandler = 0;
    bool missingOriginLogged = false;
};

} // namespace xr
