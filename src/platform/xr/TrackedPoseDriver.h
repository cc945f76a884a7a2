#pragma once
// xr::TrackedPoseDriver: moves its object with the simulated device pose (as a local pose
// under the session origin) in each AR frame step while enabled. Rotation only keeps the
// local position where it is; position only keeps the rotation. Off, the object keeps the
// pose it has. Main thread only.
#include <cstdint>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace xr {

enum class TrackingType : int32_t { RotationAndPosition = 0, RotationOnly = 1, PositionOnly = 2 };

class TrackedPoseDriver : public engine::Behaviour {
    TESSEL_COMPONENT(TrackedPoseDriver)
public:
    TrackingType trackingType = TrackingType::RotationAndPosition;  // template field "TrackingType"

    TrackingType GetTrackingType() const { return trackingType; }
    void SetTrackingType(TrackingType _type) { trackingType = _type; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void Step();
    uint64_t stepId = 0;
};

} // namespace xr
