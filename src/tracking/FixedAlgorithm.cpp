/*
 * Holds the camera still by switching its pose driver off in the constructor, before Initialize
 * looks up the attach point that GetFixedPoint hands out. Dispose switches the driver back on.
 */
#include "tracking/FixedAlgorithm.h"

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "tracking/TrackingRequire.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

FixedAlgorithm::FixedAlgorithm(xr::TrackedPoseDriver* _trackedPoseDriver) : trackedPoseDriver(_trackedPoseDriver) {
    // Off, the camera keeps the pose it has.
    xr::TrackedPoseDriver& driver = detail::Require(trackedPoseDriver, "pose driver");
    driver.SetTrackingType(xr::TrackingType::PositionOnly);
    driver.SetEnabled(false);
}

void FixedAlgorithm::Initialize() {
    FixedPoint = detail::Require(engine::SceneObject::Find("[AR Camera] Attach"), "\"[AR Camera] Attach\"").GetTransform();
}

void FixedAlgorithm::PauseAlgorithm() { throw engine::NotImplementedError(); }

void FixedAlgorithm::ResumeAlgorithm() { throw engine::NotImplementedError(); }

void FixedAlgorithm::Dispose() {
    // Cleared first, so the attach point is dropped even if Require then throws for a missing
    // driver. The driver gets fixed values below, not the ones it had before construction.
    FixedPoint.Reset();
    xr::TrackedPoseDriver& driver = detail::Require(trackedPoseDriver, "pose driver");
    driver.SetTrackingType(xr::TrackingType::RotationAndPosition);
    driver.SetEnabled(true);
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
