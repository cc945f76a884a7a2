/*
 * Collects the world feature points the sensor has seen into one cloud and raises
 * pointCloudsChanged when that set grows. A step registered in OnEnable marks newly visible
 * points, then hands the cloud the full marked list, creating the cloud the first time. Marks stay
 * when a point leaves view; a session reset clears them. The reset handler lives from Awake to
 * OnDestroy, so a reset also reaches a disabled manager.
 */
#include "platform/xr/ARPointCloudManager.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/detail/SessionReset.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {

void ARPointCloudManager::DescribeType(engine::TypeBuilder<ARPointCloudManager>&) {}

XRPointCloudSubsystem* ARPointCloudManager::GetSubsystem() const {
    return subsystem.Get();
}

std::vector<ARPointCloud*> ARPointCloudManager::GetTrackables() const {
    if (ARPointCloud* c = cloud.Get()) return {c};
    return {};
}

void ARPointCloudManager::Awake() {
    if (detail::ProfileSupports(capability::PointCloud)) subsystem.Create();
    // The handler captures this, so OnDestroy has to remove it before the manager goes.
    resetHandler = detail::AddSessionResetHandler([this] { RemoveAll(); });
}

void ARPointCloudManager::OnEnable() {
    XRPointCloudSubsystem* s = GetSubsystem();
    if (!s) return;
    s->Start();
    if (stepId == 0) stepId = XRSimulation::Current().AddStep(XRSimulation::StepOrder::Manager, [this] { Step(); });
}

void ARPointCloudManager::OnDisable() {
    detail::RemoveStep(stepId);
    if (XRPointCloudSubsystem* s = GetSubsystem()) s->Stop();
}

void ARPointCloudManager::OnDestroy() {
    detail::RemoveStep(stepId);
    detail::RemoveSessionResetHandler(resetHandler);
    subsystem.Destroy();
}

void ARPointCloudManager::RemoveAll() {
    seen.clear();
    cloudAdded = false;
    ARPointCloud* removed = cloud.Get();
    // Cleared before the event, so a handler calling GetTrackables gets an empty list, while the
    // removed pointer still works because its object is destroyed only afterwards.
    cloud = engine::Ref<ARPointCloud>();
    if (!removed) return;
    ARPointCloudChangedEventArgs args;
    args.removed.push_back(removed);
    pointCloudsChanged.Raise(args);
    if (engine::SceneObject* object = removed->GetSceneObject()) engine::Destroy(object);
}

void ARPointCloudManager::Step() {
    XRPointCloudSubsystem* s = GetSubsystem();
    if (!s || !s->IsRunning()) return;
    if (cloudAdded && !cloud) return;  // the app destroyed the cloud: no longer tracked
    ARSessionOrigin* origin = GetComponent<ARSessionOrigin>();
    if (!origin) {
        if (!std::exchange(missingOriginLogged, true))
            engine::Log::Warning("ARPointCloudManager on '" + GetSceneObject()->GetName() +
                                 "': no ARSessionOrigin on the object, nothing is detected");
        return;
    }
    if (!detail::SessionLetsTrackablesUpdate(true)) return;
    XRSimulation& simulation = XRSimulation::Current();
    const SimulatedWorld& world = simulation.GetWorld();
    if (seen.size() != world.FeaturePoints.size()) seen.resize(world.FeaturePoints.size(), false);
    // When every point is marked, or the world has none, the set cannot grow and the visibility
    // tests are skipped.
    if (std::find(seen.begin(), seen.end(), false) == seen.end()) return;
    const SensorDepth& view = simulation.GetSensorDepth();

    bool grew = false;
    for (size_t i = 0; i < world.FeaturePoints.size(); ++i)
        if (!seen[i] && view.Sees(world.FeaturePoints[i])) seen[i] = grew = true;
    if (!grew) return;

    // Rebuilt in world order, so indices into the cloud are not stable: with points 0 and 2 seen,
    // later seeing 1 moves point 2 from index 1 to index 2.
    std::vector<glm::vec3> positions;
    for (size_t i = 0; i < world.FeaturePoints.size(); ++i)
        if (seen[i]) positions.push_back(world.FeaturePoints[i]);

    ARPointCloudChangedEventArgs args;
    const Pose sessionPose;  // the cloud's space is session space
    if (!cloud) {
        const TrackableId id = detail::NextTrackableId(detail::TrackableKind::PointCloud);
        engine::Transform* parent = origin->TrackablesParent ? origin->TrackablesParent.Get() : origin->GetTransform();
        ARPointCloud* created =
            detail::CreateTrackableObject<ARPointCloud>(pointCloudPrefab, parent, "ARPointCloud " + id.ToString());
        cloud = engine::Ref<ARPointCloud>(created);
        // Remembers that a cloud existed, which lets Step tell one the app destroyed from one not
        // created yet. RemoveAll clears it, so a new cloud can appear after a reset.
        cloudAdded = true;
        created->SetDetection(id, TrackingState::Tracking, sessionPose);
        args.added.push_back(created);
    } else {
        args.updated.push_back(cloud.Get());
    }
    ARPointCloud* target = cloud.Get();
    target->SetPositions(std::move(positions));
    // A disabled cloud still receives positions but keeps its pose; a newly created one is placed
    // even if it starts disabled.
    if (target->IsEnabled() || !args.added.empty()) {
        const Pose pose = origin->SessionToWorld(sessionPose);
        target->GetTransform()->SetPositionAndRotation(pose.Position, pose.Rotation);
    }
    pointCloudsChanged.Raise(args);
}

} // namespace xr
