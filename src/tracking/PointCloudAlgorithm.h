#pragma once
// PointCloudAlgorithm: the feature-point cloud with the experience's visualizer; removes
// itself on a device without point clouds. Pause and resume are not supported.
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/xr/ARPointCloudManager.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class PointCloudAlgorithm final : public IARAlgorithm<xr::ARPointCloudManager> {
public:
    PointCloudAlgorithm(engine::SceneObject* _sessionOrigin, engine::Ref<catalog::TemplateAsset> _pointCloudVisualizer);
    void Initialize() override;
    xr::ARPointCloudManager* GetAlgorithm() override { return pointCloudManager.Get(); }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override;

private:
    engine::Ref<xr::ARPointCloudManager> pointCloudManager;
    engine::Ref<catalog::TemplateAsset> pointCloudVisualizer;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
