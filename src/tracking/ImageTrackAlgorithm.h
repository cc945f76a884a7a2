#pragma once
// ImageTrackAlgorithm: an image-tracking experience. Copies the package's reference library
// into its own tracked-image manager (added to the session origin's object), shows the
// content on the first picture found, applies the configured lost-image behaviour and
// reports found/lost through OnImageTrackStateChange. Pause and resume stop and start the
// manager's subsystem. A library that is missing or holds no picture tears the tracker down
// at once (it has no manager then). Main thread only.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Task.h"
#include "platform/xr/ARTrackedImageManager.h"
#include "platform/xr/XRTypes.h"
#include "runtime/ARProperty.h"
#include "tracking/IARAlgorithm.h"
#include "tracking/ImageTrackInfo.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ImageTrackAlgorithm final : public IARAlgorithm<ImageTrackAlgorithm> {
public:
    ImageTrackAlgorithm(engine::SceneObject* _sessionOrigin, engine::Ref<catalog::ReferenceImageLibrary> _referenceImageLibrary,
                        Commom::ImageLostMode _imageLostMode, glm::vec3 _screenPosition);
    ~ImageTrackAlgorithm() override;

    // Starts registering the pictures; GetInitialization() completes when tracking is on.
    void Initialize() override;
    engine::Task<>& GetInitialization() { return initialization; }
    ImageTrackAlgorithm* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override;
    bool IsSupported() override;
    // The end of the experience, not of the tracker: tracking off, the library, the template
    // and every found picture's object gone, the manager and its subsystem kept, so that
    // IsSupported still answers for the device.
    void ReleaseContent();

    xr::ARTrackedImageManager* GetTrackedImageManager() const { return trackedImageManager.Get(); }
    catalog::ReferenceImageLibrary* GetReferenceImageLibrary() const { return referenceImageLibrary.Get(); }
    // The tracked-image template (the experience's root template).
    void SetTrackedImagePrefab(engine::Ref<catalog::TemplateAsset> _prefab);

    engine::Event<ImageTrackAlgorithm*, const ImageTrackInfo&> OnImageTrackStateChange;

    const std::vector<engine::Ref<engine::SceneObject>>& GetTrackerContents() const { return trackerContents; }
    const ImageTrackInfo& GetImageTrackInfo() const { return imageTrackInfo; }
    xr::Guid GetCurrentTrackedGuid() const { return currentTrackedGuid; }

private:
    engine::Task<> BuildRuntimeLibrary();
    void OnTrackedImagesChanged(const xr::ARTrackedImagesChangedEventArgs& _args);
    bool FoundToLost(xr::ARTrackedImage& _image);
    void LostToFound(xr::ARTrackedImage& _image);

    engine::Ref<xr::ARTrackedImageManager> trackedImageManager;
    engine::Ref<catalog::ReferenceImageLibrary> referenceImageLibrary;
    glm::vec3 screenPosition{0.f};
    Commom::ImageLostMode imageLostMode{};
    engine::Ref<engine::Transform> mainCameraTransform;
    std::vector<engine::Ref<engine::SceneObject>> trackerContents;
    ImageTrackInfo imageTrackInfo;
    engine::Ref<catalog::TemplateAsset> prefabExperience;
    engine::Ref<engine::Transform> trackerOriginParent;
    xr::Guid currentTrackedGuid;
    engine::Task<> initialization;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // guards the registration after destruction
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
