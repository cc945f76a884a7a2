#pragma once
// GyroAlgorithm: the camera follows the device's rotation only. Pause and resume are not
// supported.
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class GyroAlgorithm final : public IARAlgorithm<GyroAlgorithm> {
public:
    GyroAlgorithm(xr::TrackedPoseDriver* _trackedPoseDriver, xr::ARSessionOrigin* _sessionOrigin);
    void Initialize() override;  // a NullReferenceError without "Trackables"
    GyroAlgorithm* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override;

    engine::Transform* GetGyroRoot() const { return GyroRoot.Get(); }

private:
    engine::Ref<engine::Transform> GyroRoot;
    engine::Ref<xr::TrackedPoseDriver> trackedPoseDriver;
    engine::Ref<xr::ARSessionOrigin> sessionOrigin;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
