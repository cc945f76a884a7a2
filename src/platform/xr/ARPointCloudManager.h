#pragma once
// xr::ARPointCloudManager: the feature-point cloud. While enabled and its subsystem runs, the
// world's feature points that the sensor sees (in range) join one point cloud; the first
// point seen adds it (object from pointCloudPrefab under "Trackables", ARPointCloud added
// when missing), growth updates it. A device without "pointCloud" has no subsystem.
// Main thread only.
#include <memory>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Template.h"
#include "platform/xr/ARPointCloud.h"
#include "platform/xr/XRSubsystem.h"

namespace xr {

struct ARPointCloudChangedEventArgs {
    std::vector<ARPointCloud*> added;
    std::vector<ARPointCloud*> updated;
    std::vector<ARPointCloud*> removed;
};

class XRPointCloudSubsystem final : public XRSubsystem {};

class ARPointCloudManager : public engine::Behaviour {
    TESSEL_COMPONENT(ARPointCloudManager)
public:
    const std::shared_ptr<const engine::Template>& GetPointCloudPrefab() const { return pointCloudPrefab; }
    void SetPointCloudPrefab(std::shared_ptr<const engine::Template> _prefab) { pointCloudPrefab = std::move(_prefab); }

    engine::Event<const ARPointCloudChangedEventArgs&> pointCloudsChanged;

    XRPointCloudSubsystem* GetSubsystem() const;
    std::vector<ARPointCloud*> GetTrackables() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Step();
    void RemoveAll();  // session reset: reports the cloud removed, then destroys its object
    std::shared_ptr<const engine::Template> pointCloudPrefab;
    SubsystemSlot<XRPointCloudSubsystem> subsystem;
    engine::Ref<ARPointCloud> cloud;
    std::vector<bool> seen;  // per world feature point
    uint64_t stepId = 0;
    uint64_t resetHandler = 0;
    bool cloudAdded = false;
    bool missingOriginLogged = false;
};

} // namespace xr
