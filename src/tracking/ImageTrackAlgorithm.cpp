/*
 * Keeps content on tracked pictures and raises an event for state changes. SetTrackedImagePrefab
 * supplies the content template; Initialize starts the coroutine that registers the pictures, then
 * subscribes to the manager and enables it. From then on OnTrackedImagesChanged passes updates to
 * FoundToLost and, for a tracked picture, on to LostToFound. The lost mode decides what happens to
 * the content while its picture is not tracked. ReleaseContent removes the content but keeps the
 * manager, whereas Dispose destroys that too.
 */
#include "tracking/ImageTrackAlgorithm.h"

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/tween/Tweens.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

using Commom::ImageLostMode;

ImageTrackAlgorithm::ImageTrackAlgorithm(engine::SceneObject* _sessionOrigin,
                                         engine::Ref<catalog::ReferenceImageLibrary> _referenceImageLibrary,
                                         ImageLostMode _imageLostMode, glm::vec3 _screenPosition) {
    // An empty guid means no filter: any picture passes in OnTrackedImagesChanged.
    currentTrackedGuid = xr::Guid::Empty();
    referenceImageLibrary = _referenceImageLibrary;
    // A library without pictures could never show the content: as good as none.
    if (!referenceImageLibrary || referenceImageLibrary->Count() == 0) {
        engine::Log::Error("Reference Image Library is Empty!");
        // No manager exists after this exit, so IsSupported answers false, Initialize only logs
        // and SetTrackedImagePrefab throws.
        Dispose();
        return;
    }
    imageLostMode = _imageLostMode;
    screenPosition = _screenPosition;
    if (_sessionOrigin) {
        // Always a manager of our own: another one on the origin (the local recognizer's) keeps its settings.
        trackedImageManager = _sessionOrigin->AddComponent<xr::ARTrackedImageManager>();
        // Off until BuildRuntimeLibrary has handed over the pictures.
        trackedImageManager->SetEnabled(false);
    }
    // Looked up once. Without a main camera at this point the OnScreen mode leaves lost content
    // where it is.
    if (render::Camera* camera = render::Camera::GetMain()) mainCameraTransform = camera->GetTransform();
    imageTrackInfo = ImageTrackInfo{};
}

ImageTrackAlgorithm::~ImageTrackAlgorithm() {
    *alive = false;
    // Only the handler is taken off here; destroying the content objects and the manager is left
    // to Dispose.
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get())
        manager->trackedImagesChanged.Remove(this, &ImageTrackAlgorithm::OnTrackedImagesChanged);
}

bool ImageTrackAlgorithm::IsSupported() {
    xr::ARTrackedImageManager* manager = trackedImageManager.Get();
    return manager && manager->GetSubsystem() != nullptr;
}

void ImageTrackAlgorithm::SetTrackedImagePrefab(engine::Ref<catalog::TemplateAsset> _prefab) {
    xr::ARTrackedImageManager* manager = trackedImageManager.Get();
    if (!manager) throw engine::NullReferenceError("ImageTrackAlgorithm: the tracker has no tracked-image manager");
    catalog::TemplateAsset* asset = _prefab.Get();
    // A missing asset clears the template instead of failing.
    manager->SetTrackedImagePrefab(asset ? asset->GetSharedTemplate() : nullptr);
    prefabExperience = _prefab;
}

void ImageTrackAlgorithm::Initialize() {
    if (!IsSupported()) {
        engine::Log::Error("Your device was no supported this algorithm");
        initialization = engine::Task<>::Completed();
        return;
    }
    initialization = BuildRuntimeLibrary();
}

engine::Task<> ImageTrackAlgorithm::BuildRuntimeLibrary() {
    // A local copy of the flag can still be read after a wait, whether or not the tracker exists
    // by then.
    std::shared_ptr<bool> guard = alive;
    std::shared_ptr<xr::RuntimeReferenceImageLibrary> library = trackedImageManager->CreateRuntimeLibrary();
    auto* mutableLibrary = dynamic_cast<xr::MutableRuntimeReferenceImageLibrary*>(library.get());
    if (!mutableLibrary) co_return;

    if (catalog::ReferenceImageLibrary* source = referenceImageLibrary.Get()) {
        // Copy what is needed first: the catalog may drop the asset while we wait.
        struct Pending {
            // Not owned, so it is followed only after the check that the library is still there;
            // name and width are real copies.
            const catalog::TextureAsset* texture;
            std::string name;
            std::optional<float> width;
        };
        std::vector<Pending> pending;
        for (const catalog::ReferenceImage& image : source->GetImages())
            pending.push_back({image.Texture, image.Name,
                               image.Width > 0 ? std::optional<float>(image.Width) : std::nullopt});
        for (const Pending& image : pending) {
            // Dropping the library reference, as ReleaseContent does, ends the registration before
            // the next picture, and this run then leaves the manager switched off.
            if (!*guard || !referenceImageLibrary) co_return;
            // A picture without a texture cannot be registered; the others still can.
            render::Texture* texture = image.texture ? image.texture->GetTexture() : nullptr;
            if (!texture) continue;
            xr::AddReferenceImageJob job = mutableLibrary->ScheduleAddImageJob(*texture, image.name, image.width);
            co_await job.GetTask();
        }
    }
    if (!*guard) co_return;
    xr::ARTrackedImageManager* manager = trackedImageManager.Get();
    if (!manager) co_return;
    manager->SetReferenceLibrary(library);
    // Subscribing this late means that a registration cut short leaves no handler behind, and
    // enabling comes last so that the first events find the handler in place.
    manager->trackedImagesChanged.Add(this, &ImageTrackAlgorithm::OnTrackedImagesChanged);
    manager->SetEnabled(true);
}

// Stops only the subsystem and leaves the manager enabled, so ResumeAlgorithm just has to start
// the subsystem again.
void ImageTrackAlgorithm::PauseAlgorithm() {
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get())
        if (xr::XRImageTrackingSubsystem* subsystem = manager->GetSubsystem()) subsystem->Stop();
}

void ImageTrackAlgorithm::ResumeAlgorithm() {
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get())
        if (xr::XRImageTrackingSubsystem* subsystem = manager->GetSubsystem()) subsystem->Start();
}

void ImageTrackAlgorithm::OnTrackedImagesChanged(const xr::ARTrackedImagesChangedEventArgs& _args) {
    auto passes = [this](const xr::ARTrackedImage& _image) {
        return currentTrackedGuid.IsEmpty() || currentTrackedGuid == _image.GetReferenceImage().guid;
    };
    for (xr::ARTrackedImage* image : _args.added) {
        // Recorded before the filter, so that the objects of pictures that do not pass are
        // destroyed on release as well.
        trackerContents.emplace_back(image->GetSceneObject());
        if (!passes(*image)) continue;
        // The manager made this object from the template: it holds the one content instance.
        if (xr::ARTrackedImageManager* manager = trackedImageManager.Get()) manager->SetTrackedImagePrefab(nullptr);
        // Remembered so that OnScreen content can go back under it after hanging on the camera.
        trackerOriginParent = image->GetTransform()->GetParent();
        const std::string& name = image->GetReferenceImage().name;
        if (!imageTrackInfo.TrackedImageName.empty() && imageTrackInfo.TrackedImageName == name) return;
        imageTrackInfo.ImageTrackStatesInfo = ImageTrackStates::Found;
        imageTrackInfo.TrackedImageName = name;
        OnImageTrackStateChange.Raise(this, imageTrackInfo);
    }
    // One update per event: the first picture that passes is handled and the rest are left alone.
    // FoundToLost returns true for a lost picture, which keeps LostToFound from running on it.
    for (xr::ARTrackedImage* image : _args.updated) {
        if (!passes(*image)) continue;
        if (!FoundToLost(*image)) LostToFound(*image);
        break;
    }
}

bool ImageTrackAlgorithm::FoundToLost(xr::ARTrackedImage& _image) {
    engine::SceneObject* object = _image.GetSceneObject();
    engine::Transform* transform = object->GetTransform();
    engine::Transform* camera = mainCameraTransform.Get();
    // Any state but Tracking counts as lost. This branch takes back what the OnScreen or Hiding
    // mode did to the content, and its false result sends the caller on to LostToFound.
    if (_image.GetTrackingState() == xr::TrackingState::Tracking) {
        switch (imageLostMode) {
        case ImageLostMode::OnScreen:
            if (engine::Transform* origin = trackerOriginParent.Get(); origin && transform->GetParent() != origin) {
                // A glide still running would fight the manager's pose updates.
                tween::KillTweensOf(transform);
                transform->SetParent(origin, true);
            }
            break;
        case ImageLostMode::Hiding: object->SetActive(true); break;
        default: break;
        }
        return false;
    }
    switch (imageLostMode) {
    case ImageLostMode::Hiding: object->SetActive(false); break;
    // Only the filter is reset, so any picture may match next; the content object itself is left
    // as it is.
    case ImageLostMode::Destroy: currentTrackedGuid = xr::Guid::Empty(); break;
    case ImageLostMode::OnScreen:
        // Every step reports the picture again: start the glide once, when it leaves the picture.
        if (camera && transform->GetParent() != camera) {
            // Parented first, because the glide's target is a position local to the camera. The
            // new parent also makes the test above fail on the next update, so the glide is not
            // restarted.
            transform->SetParent(camera, true);
            tween::LocalMove(*transform, screenPosition, 1.0);
        }
        break;
    case ImageLostMode::Custom: break;
    }
    const std::string& name = _image.GetReferenceImage().name;
    if (!imageTrackInfo.TrackedImageName.empty() && imageTrackInfo.TrackedImageName == name) return true;
    imageTrackInfo.ImageTrackStatesInfo = ImageTrackStates::Lost;
    imageTrackInfo.TrackedImageName = name;
    OnImageTrackStateChange.Raise(this, imageTrackInfo);
    return true;
}

void ImageTrackAlgorithm::LostToFound(xr::ARTrackedImage& _image) {
    const std::string& name = _image.GetReferenceImage().name;
    // A tracked picture comes through here on repeated updates, so the name check keeps the event
    // from repeating: with "A" stored, further updates of "A" stay silent and "B" is raised. An
    // empty stored name, as at the start, blocks nothing.
    if (!imageTrackInfo.TrackedImageName.empty() && imageTrackInfo.TrackedImageName == name) return;
    imageTrackInfo.ImageTrackStatesInfo = ImageTrackStates::Found;
    imageTrackInfo.TrackedImageName = name;
    OnImageTrackStateChange.Raise(this, imageTrackInfo);
}

// Leaves the manager and its subsystem in existence, but switched off and without handler, library
// and template.
void ImageTrackAlgorithm::ReleaseContent() {
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get()) {
        manager->trackedImagesChanged.Remove(this, &ImageTrackAlgorithm::OnTrackedImagesChanged);
        manager->SetEnabled(false);
        manager->SetReferenceLibrary(nullptr);
        manager->SetTrackedImagePrefab(nullptr);
    }
    // Entries whose object no longer exists are skipped.
    for (engine::Ref<engine::SceneObject>& content : trackerContents)
        if (engine::SceneObject* object = content.Get()) engine::Destroy(object);
    trackerContents.clear();
    referenceImageLibrary = {};
}

void ImageTrackAlgorithm::Dispose() {
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get()) {
        manager->trackedImagesChanged.Remove(this, &ImageTrackAlgorithm::OnTrackedImagesChanged);
        manager->SetReferenceLibrary(nullptr);
        manager->SetTrackedImagePrefab(nullptr);
        // The subsystem is reached through the manager, so it has to be shut down before the
        // manager is destroyed below.
        if (xr::XRImageTrackingSubsystem* subsystem = manager->GetSubsystem()) {
            subsystem->Stop();
            subsystem->Destroy();
        }
    }
    for (engine::Ref<engine::SceneObject>& content : trackerContents)
        if (engine::SceneObject* object = content.Get()) engine::Destroy(object);
    trackerContents.clear();
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get()) engine::DestroyImmediate(manager);
    // With the reference empty, IsSupported answers false, a second Dispose has nothing left to do
    // and a registration still waiting ends at its manager check.
    trackedImageManager = {};
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
