#pragma once
// WorldTrackingAlgorithm: the AR session ("AR Session", made in the constructor and never
// registered for release) and the camera rig (the built-in template "ARSessionOrigin",
// instantiated by Initialize without waiting), for the life of the app. Pause and resume
// stop and start the session. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Task.h"
#include "tracking/ARComponentPart.h"
#include "tracking/IARAlgorithm.h"

namespace engine {
class SceneObject;
}

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class WorldTrackingAlgorithm final : public IARAlgorithm<ARComponentPart> {
public:
    WorldTrackingAlgorithm();
    ~WorldTrackingAlgorithm() override;
    void Initialize() override;  // starts the rig's instantiation; returns at once
    ARComponentPart* GetAlgorithm() override { return &componentPart; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override;

    // The rig's instantiation started by Initialize (empty before it).
    engine::Task<>& GetInitialization() { return initialization; }
    // Runs _then once the rig's instantiation has ended (at once when it has, or when it was
    // never started); the rig's components may be missing if it failed. Dropped with the
    // algorithm.
    void WhenRigReady(std::function<void()> _then);

private:
    engine::Task<> BuildRig();
    void TakeRig(engine::SceneObject& _rig);
    ARComponentPart componentPart;
    engine::Task<> initialization;
    std::vector<std::function<void()>> waitingForRig;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // the rig load outlives a dropped algorithm
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
