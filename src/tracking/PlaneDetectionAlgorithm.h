/*
 * Declares an algorithm that manages a plane manager on an object it is given and borrows the pose
 * driver, raycast manager and session origin, which it switches on and off but never destroys. The
 * constructor stores the settings, Initialize applies them, and after Dispose GetAlgorithm returns
 * null.
 */
#pragma once
// PlaneDetectionAlgorithm: plane detection for one world-tracking experience, with the
// experience's plane visualizer. Pause and resume are not supported. Main thread only.
#include <vector>

#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/xr/ARPlaneManager.h"
#include "platform/xr/ARRaycastManager.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/PlaneDetectionMode.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class PlaneDetectionAlgorithm final : public IARAlgorithm<xr::ARPlaneManager> {
public:
    PlaneDetectionAlgorithm(engine::SceneObject* _sessionOrigin, xr::PlaneDetectionMode _planeDetectionMode,
                            engine::Ref<catalog::TemplateAsset> _planeVisualizer, xr::TrackedPoseDriver* _trackedPoseDriver,
                            xr::ARRaycastManager* _arRaycastManager);
    // Removes the plane handler and nothing more; taking down the manager and the planes is left
    // to Dispose.
    ~PlaneDetectionAlgorithm() override;
    void Initialize() override;
    xr::ARPlaneManager* GetAlgorithm() override { return planeManager.Get(); }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override;

    // Planes in the order they were reported. A plane may have been destroyed since, so check each
    // reference before use; the list is empty after Dispose.
    const std::vector<engine::Ref<xr::ARPlane>>& GetPlaneTrackers() const { return planeTrackers; }

private:
    void OnPlanesChanged(const xr::ARPlanesChangedEventArgs& _args);

    engine::Ref<xr::ARPlaneManager> planeManager;
    xr::PlaneDetectionMode planeDetectionMode;
    // May be empty, in which case Initialize gives the manager no plane prefab.
    engine::Ref<catalog::TemplateAsset> planeVisualizer;
    std::vector<engine::Ref<xr::ARPlane>> planeTrackers;
    engine::Ref<xr::ARSessionOrigin> sessionOrigin;
    engine::Ref<xr::TrackedPoseDriver> trackedPoseDriver;
    engine::Ref<xr::ARRaycastManager> arRaycastManager;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
