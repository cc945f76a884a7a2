/*
 * Copies the simulated device pose onto the object's local transform, in a step that OnEnable
 * registers with the simulation and OnDisable removes.
 */
#include "platform/xr/TrackedPoseDriver.h"

#include "platform/engine/Transform.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {

void TrackedPoseDriver::DescribeType(engine::TypeBuilder<TrackedPoseDriver>& _type) {
    _type.Field("TrackingType", &TrackedPoseDriver::trackingType);
}

void TrackedPoseDriver::OnEnable() {
    // A non-zero stepId skips the registration, so a repeated call adds no second step.
    if (stepId == 0) stepId = XRSimulation::Current().AddStep(XRSimulation::StepOrder::PoseDriver, [this] { Step(); });
}

void TrackedPoseDriver::OnDisable() { detail::RemoveStep(stepId); }

void TrackedPoseDriver::Step() {
    const Pose pose = XRSimulation::Current().GetDevicePose();
    engine::Transform* t = GetTransform();
    if (trackingType != TrackingType::RotationOnly) t->SetLocalPosition(pose.Position);
    if (trackingType != TrackingType::PositionOnly) t->SetLocalRotation(pose.Rotation);
}

} // namespace xr
