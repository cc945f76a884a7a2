/*
 * Shows a point cloud through a manager that the constructor adds to the session origin's object.
 * Initialize hands the visualizer to the manager when a subsystem exists and otherwise disposes of
 * the whole set-up, after which GetAlgorithm returns null.
 */
#include "tracking/PointCloudAlgorithm.h"

#include "platform/engine/Errors.h"
#include "platform/engine/Scene.h"
#include "tracking/TrackingRequire.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

PointCloudAlgorithm::PointCloudAlgorithm(engine::SceneObject* _sessionOrigin, engine::Ref<catalog::TemplateAsset> _pointCloudVisualizer)
    : pointCloudVisualizer(_pointCloudVisualizer) {
    pointCloudManager = detail::Require(_sessionOrigin, "session origin object").AddComponent<xr::ARPointCloudManager>();
}

void PointCloudAlgorithm::Initialize() {
    if (!IsSupported()) {
        Dispose();  // the experience runs without a point cloud
        return;
    }
    pointCloudManager->SetPointCloudPrefab(pointCloudVisualizer ? pointCloudVisualizer->GetSharedTemplate() : nullptr);
}

void PointCloudAlgorithm::PauseAlgorithm() { throw engine::NotImplementedError(); }

void PointCloudAlgorithm::ResumeAlgorithm() { throw engine::NotImplementedError(); }

void PointCloudAlgorithm::Dispose() {
    pointCloudVisualizer.Reset();
    if (IsSupported()) {
        // Taken down before the manager, because the manager is the way to reach it.
        xr::XRPointCloudSubsystem* subsystem = pointCloudManager->GetSubsystem();
        subsystem->Stop();
        subsystem->Destroy();
    }
    if (xr::ARPointCloudManager* manager = pointCloudManager.Get()) engine::DestroyImmediate(manager);
    // Lets Dispose be called again, for example after Initialize found no subsystem: the second
    // call finds nothing left to stop or destroy.
    pointCloudManager.Reset();
}

bool PointCloudAlgorithm::IsSupported() { return pointCloudManager && pointCloudManager->GetSubsystem() != nullptr; }

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
