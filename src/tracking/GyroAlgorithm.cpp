/*
 * Drives the camera by rotation alone: Initialize sets the pose driver to rotation only, enables
 * it and the session origin, then keeps the transform of the scene object "Trackables". Dispose
 * forgets that transform, returns the driver to rotation and position and switches both off.
 */
#include "tracking/GyroAlgorithm.h"

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "tracking/TrackingRequire.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

GyroAlgorithm::GyroAlgorithm(xr::TrackedPoseDriver* _trackedPoseDriver, xr::ARSessionOrigin* _sessionOrigin)
    : trackedPoseDriver(_trackedPoseDriver), sessionOrigin(_sessionOrigin) {}

void GyroAlgorithm::Initialize() {
    xr::TrackedPoseDriver& driver = detail::Require(trackedPoseDriver, "pose driver");
    driver.SetTrackingType(xr::TrackingType::RotationOnly);
    driver.SetEnabled(true);
    detail::Require(sessionOrigin, "session origin").SetEnabled(true);
    GyroRoot = detail::Require(engine::SceneObject::Find("Trackables"), "\"Trackables\"").GetTransform();
}

void GyroAlgorithm::PauseAlgorithm() { throw engine::NotImplementedError(); }

void GyroAlgorithm::ResumeAlgorithm() { throw engine::NotImplementedError(); }

void GyroAlgorithm::Dispose() {
    GyroRoot.Reset();
    xr::TrackedPoseDriver& driver = detail::Require(trackedPoseDriver, "pose driver");
    driver.SetTrackingType(xr::TrackingType::RotationAndPosition);
    driver.SetEnabled(false);
    detail::Require(sessionOrigin, "session origin").SetEnabled(false);
}

// Asks only whether there is a pose driver; neither the session origin nor "Trackables" is looked
// at, so Initialize can still fail after a true answer.
bool GyroAlgorithm::IsSupported() { return static_cast<bool>(trackedPoseDriver); }

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
