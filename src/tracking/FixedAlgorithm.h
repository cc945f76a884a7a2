#pragma once
// FixedAlgorithm: the camera stops following the device; content hangs under the rig's
// "[AR Camera] Attach". Pause and resume are not supported.
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class FixedAlgorithm final : public IARAlgorithm<FixedAlgorithm> {
public:
    explicit FixedAlgorithm(xr::TrackedPoseDriver* _trackedPoseDriver);
    void Initialize() override;  // a NullReferenceError without "[AR Camera] Attach"
    FixedAlgorithm* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override { return true; }

    engine::Transform* GetFixedPoint() const { return FixedPoint.Get(); }

private:
    engine::Ref<engine::Transform> FixedPoint;
    engine::Ref<xr::TrackedPoseDriver> trackedPoseDriver;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
