#pragma once
// xr::ARTrackable: the base of the components a manager puts on the scene object of each
// detected thing (planes, point clouds, tracked images). The manager owns the identity and
// state; while the component is enabled the manager moves the object to the detected pose,
// disabled it leaves the object where it is (the object is still reported).
#include "platform/engine/Behaviour.h"
#include "platform/xr/XRTypes.h"

namespace xr {

class ARTrackable : public engine::Behaviour {
public:
    TrackableId GetTrackableId() const { return trackableId; }
    TrackingState GetTrackingState() const { return trackingState; }
    // Session-space pose of the last detection.
    Pose GetSessionPose() const { return sessionPose; }

    // Set by the owning manager only.
    void SetDetection(TrackableId _id, TrackingState _state, const Pose& _sessionPose) {
        trackableId = _id;
        trackingState = _state;
        sessionPose = _sessionPose;
    }

protected:
    ARTrackable() = default;

private:
    TrackableId trackableId;
    TrackingState trackingState = TrackingState::None;
    Pose sessionPose;
};

} // namespace xr
