/*
 * Runs plane detection through a plane manager on the session origin's object. The constructor
 * finds or adds the manager, Initialize switches the shared tracking components on and subscribes
 * to plane changes, and each report appends its new planes to a list. Dispose walks this back: it
 * ends the subsystem, destroys the manager and the listed planes, and switches the shared
 * components off.
 */
#include "tracking/PlaneDetectionAlgorithm.h"

#include "platform/engine/Errors.h"
#include "platform/engine/Scene.h"
#include "tracking/TrackingRequire.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

PlaneDetectionAlgorithm::PlaneDetectionAlgorithm(engine::SceneObject* _sessionOrigin, xr::PlaneDetectionMode _planeDetectionMode,
                                                 engine::Ref<catalog::TemplateAsset> _planeVisualizer,
                                                 xr::TrackedPoseDriver* _trackedPoseDriver, xr::ARRaycastManager* _arRaycastManager)
    : planeDetectionMode(_planeDetectionMode), planeVisualizer(_planeVisualizer), trackedPoseDriver(_trackedPoseDriver),
      arRaycastManager(_arRaycastManager) {
    engine::SceneObject& origin = detail::Require(_sessionOrigin, "session origin object");
    sessionOrigin = origin.GetComponent<xr::ARSessionOrigin>();
    // A manager already on the object is reused, so a second one is not added beside it.
    xr::ARPlaneManager* manager = origin.GetComponent<xr::ARPlaneManager>();
    planeManager = manager ? manager : origin.AddComponent<xr::ARPlaneManager>();
}

PlaneDetectionAlgorithm::~PlaneDetectionAlgorithm() {
    // An algorithm replaced without Dispose must not be called by the manager it leaves.
    if (xr::ARPlaneManager* manager = planeManager.Get()) manager->planesChanged.Remove(this, &PlaneDetectionAlgorithm::OnPlanesChanged);
}

void PlaneDetectionAlgorithm::Initialize() {
    // Each Require throws when its component is gone. The subscription comes last, so a start that
    // fails in one of these checks leaves no handler behind.
    detail::Require(arRaycastManager, "raycast manager").SetEnabled(true);
    detail::Require(sessionOrigin, "session origin").SetEnabled(true);
    xr::TrackedPoseDriver& driver = detail::Require(trackedPoseDriver, "pose driver");
    driver.SetEnabled(true);
    driver.SetTrackingType(xr::TrackingType::RotationAndPosition);  // undoes the gyro and fixed modes
    xr::ARPlaneManager& manager = detail::Require(planeManager, "plane manager");
    manager.SetRequestedDetectionMode(planeDetectionMode);
    manager.SetPlanePrefab(planeVisualizer ? planeVisualizer->GetSharedTemplate() : nullptr);
    manager.planesChanged.Add(this, &PlaneDetectionAlgorithm::OnPlanesChanged);
}

void PlaneDetectionAlgorithm::OnPlanesChanged(const xr::ARPlanesChangedEventArgs& _args) {
    // Updated and removed planes are not looked at, so the list can hold references whose plane is
    // gone; Dispose skips those.
    for (xr::ARPlane* plane : _args.added) planeTrackers.emplace_back(plane);
}

void PlaneDetectionAlgorithm::PauseAlgorithm() { throw engine::NotImplementedError(); }

void PlaneDetectionAlgorithm::ResumeAlgorithm() { throw engine::NotImplementedError(); }

void PlaneDetectionAlgorithm::Dispose() {
    planeVisualizer.Reset();
    if (IsSupported()) {
        // The subsystem is reached through the manager, so it has to be stopped and destroyed
        // while the manager still exists.
        xr::XRPlaneSubsystem* subsystem = planeManager->GetSubsystem();
        subsystem->Stop();
        subsystem->Destroy();
    }
    // At once, so that a set-up in the same frame finds no manager and gets a fresh one.
    if (xr::ARPlaneManager* manager = planeManager.Get()) {
        manager->planesChanged.Remove(this, &PlaneDetectionAlgorithm::OnPlanesChanged);
        engine::DestroyImmediate(manager);
    }
    // The planes' objects stay in the scene, switched off.
    for (const engine::Ref<xr::ARPlane>& tracked : planeTrackers) {
        xr::ARPlane* plane = tracked.Get();
        if (!plane) continue;
        // The object is reached through the plane component, so it is switched off before the
        // component is destroyed.
        plane->GetSceneObject()->SetActive(false);
        engine::DestroyImmediate(plane);
    }
    if (xr::ARRaycastManager* raycast = arRaycastManager.Get()) raycast->SetEnabled(false);
    if (xr::TrackedPoseDriver* driver = trackedPoseDriver.Get()) {
        driver->SetTrackingType(xr::TrackingType::RotationAndPosition);
        driver->SetEnabled(false);
    }
    if (xr::ARSessionOrigin* origin = sessionOrigin.Get()) origin->SetEnabled(false);
    planeTrackers.clear();
    // With this reference empty, IsSupported answers false, and a second Dispose finds no manager
    // to take apart.
    planeManager.Reset();
}

bool PlaneDetectionAlgorithm::IsSupported() { return planeManager && planeManager->GetSubsystem() != nullptr; }

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
