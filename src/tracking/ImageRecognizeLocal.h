#pragma once
// ImageRecognizeLocal: the on-device picture recognizer. Uses the tracked-image manager of
// the session origin's object as a detector: reports the name of a found picture once
// through OnFoundMarker and pauses itself (the manager switched off). Created once per app.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Task.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/ARTrackedImageManager.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ImageRecognizeLocal final : public IARAlgorithm<ImageRecognizeLocal> {
public:
    ImageRecognizeLocal(xr::ARSessionOrigin* _sessionOrigin, engine::Ref<catalog::ReferenceImageLibrary> _referenceImageLibrary);
    ~ImageRecognizeLocal() override;

    // Starts registering the pictures; GetInitialization() completes when detection is on.
    void Initialize() override;
    engine::Task<>& GetInitialization() { return initialization; }
    ImageRecognizeLocal* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override;

    std::function<void(std::string)> OnFoundMarker;

    // Takes the tracked-image manager of _sessionOrigin's object (adding one, switched off)
    // when the recognizer has none yet: one made before the rig existed gets it this way.
    void UseSessionOrigin(xr::ARSessionOrigin* _sessionOrigin);

    xr::ARTrackedImageManager* GetTrackedImageManager() const { return trackedImageManager.Get(); }
    const std::vector<engine::Ref<engine::SceneObject>>& GetTrackerables() const { return trackerables; }

private:
    engine::Task<> RegisterLibrary();
    void OnTrackedImagesChanged(const xr::ARTrackedImagesChangedEventArgs& _args);

    engine::Ref<xr::ARTrackedImageManager> trackedImageManager;
    engine::Ref<catalog::ReferenceImageLibrary> referenceImageLibrary;
    std::vector<engine::Ref<engine::SceneObject>> trackerables;
    engine::Task<> initialization;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // guards the registration after destruction
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
