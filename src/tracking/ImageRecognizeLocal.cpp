/*
 * Registers the pictures of a downloaded library with a tracked-image manager and reports the name
 * of one that is found. UseSessionOrigin attaches to the manager, Initialize starts the coroutine
 * that copies the pictures into a runtime library and then switches the manager on, and
 * OnTrackedImagesChanged answers its events. A find switches the manager off, so ResumeAlgorithm
 * is needed before the next one. The rig has to be known before Initialize, which otherwise only
 * logs an error.
 */
#include "tracking/ImageRecognizeLocal.h"

#include <optional>

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

ImageRecognizeLocal::ImageRecognizeLocal(xr::ARSessionOrigin* _sessionOrigin,
                                         engine::Ref<catalog::ReferenceImageLibrary> _referenceImageLibrary) {
    referenceImageLibrary = _referenceImageLibrary;
    // Without a rig there is nothing to detect with (until UseSessionOrigin); IsSupported
    // then answers false.
    UseSessionOrigin(_sessionOrigin);
    trackerables.clear();
}

void ImageRecognizeLocal::UseSessionOrigin(xr::ARSessionOrigin* _sessionOrigin) {
    // The first manager is kept: later calls do nothing while it exists, so the handler is added
    // to it only once.
    if (trackedImageManager || !_sessionOrigin) return;
    engine::SceneObject* origin = _sessionOrigin->GetSceneObject();
    xr::ARTrackedImageManager* manager = origin->GetComponent<xr::ARTrackedImageManager>();
    if (!manager) manager = origin->AddComponent<xr::ARTrackedImageManager>();
    // Detection stays off until RegisterLibrary has supplied the pictures.
    manager->SetEnabled(false);
    manager->trackedImagesChanged.Add(this, &ImageRecognizeLocal::OnTrackedImagesChanged);
    trackedImageManager = manager;
}

ImageRecognizeLocal::~ImageRecognizeLocal() {
    *alive = false;
    // The manager sits on the session origin's object and can outlive the recognizer, so the
    // handler has to come off before this object is gone.
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get())
        manager->trackedImagesChanged.Remove(this, &ImageRecognizeLocal::OnTrackedImagesChanged);
}

bool ImageRecognizeLocal::IsSupported() {
    xr::ARTrackedImageManager* manager = trackedImageManager.Get();
    return manager && manager->GetSubsystem() != nullptr;
}

void ImageRecognizeLocal::Initialize() {
    engine::Log::Info("Execute Initialize");
    if (!IsSupported()) {
        engine::Log::Error("Your device is not supported this algorithm");
        // A finished task lets whoever awaits GetInitialization go on instead of waiting for a
        // registration that never starts.
        initialization = engine::Task<>::Completed();
        return;
    }
    initialization = RegisterLibrary();
}

engine::Task<> ImageRecognizeLocal::RegisterLibrary() {
    // The coroutine can resume after the recognizer is destroyed, so its own copy of the flag is
    // tested after each wait before a member is touched.
    std::shared_ptr<bool> guard = alive;
    std::shared_ptr<xr::RuntimeReferenceImageLibrary> library = trackedImageManager->CreateRuntimeLibrary();
    auto* mutableLibrary = dynamic_cast<xr::MutableRuntimeReferenceImageLibrary*>(library.get());
    if (!mutableLibrary) co_return;

    size_t count = referenceImageLibrary ? referenceImageLibrary->Count() : 0;
    for (size_t index = 0; index < count; ++index) {
        // The downloaded library may be released while a job runs.
        catalog::ReferenceImageLibrary* source = referenceImageLibrary.Get();
        if (!*guard || !source || index >= source->Count()) co_return;
        const catalog::ReferenceImage& image = source->GetImages()[index];
        render::Texture* texture = image.Texture ? image.Texture->GetTexture() : nullptr;
        if (!texture) continue;
        // Copied because the name is logged after the wait, when the library entry may be gone.
        std::string name = image.Name;
        // A width of zero or less is passed on as no width at all.
        std::optional<float> width = image.Width > 0 ? std::optional<float>(image.Width) : std::nullopt;
        xr::AddReferenceImageJob job = mutableLibrary->ScheduleAddImageJob(*texture, name, width);
        co_await job.GetTask();
        if (!*guard) co_return;
        engine::Log::Info("Register " + name);
    }
    xr::ARTrackedImageManager* manager = trackedImageManager.Get();
    if (!manager) co_return;
    // The library is complete before the manager is switched on, so detection starts with the
    // whole set.
    manager->SetReferenceLibrary(library);
    manager->SetEnabled(true);
    engine::Log::Info("Register image reference library finished");
    engine::Log::Info("Supported texture formatCount: " + std::to_string(library->supportedTextureFormatCount()));
    engine::Log::Info("Register image count :" + std::to_string(library->count()));
}

void ImageRecognizeLocal::OnTrackedImagesChanged(const xr::ARTrackedImagesChangedEventArgs& _args) {
    // Stops at the first named picture. The callback runs before the pause, so a ResumeAlgorithm
    // called inside it is undone right after.
    for (xr::ARTrackedImage* image : _args.added) {
        const std::string name = image->GetReferenceImage().name;
        if (name.empty()) continue;
        engine::Log::Info("Add image : " + name);
        trackerables.emplace_back(image->GetSceneObject());
        if (OnFoundMarker) OnFoundMarker(name);
        PauseAlgorithm();
        image->SetEnabled(false);
        break;
    }
    // Pictures already known are reported from here, but only while in the Tracking state; others
    // and nameless ones are passed over.
    for (xr::ARTrackedImage* image : _args.updated) {
        const std::string name = image->GetReferenceImage().name;
        if (name.empty() || image->GetTrackingState() != xr::TrackingState::Tracking) continue;
        if (OnFoundMarker) OnFoundMarker(name);
        engine::Log::Info("Updated image : " + name);
        image->SetEnabled(false);
        PauseAlgorithm();
        break;
    }
    for (xr::ARTrackedImage* image : _args.removed) {
        engine::Log::Info("Remove Image:" + image->GetReferenceImage().name);
        engine::Destroy(image);
    }
}

void ImageRecognizeLocal::PauseAlgorithm() {
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get()) manager->SetEnabled(false);
}

void ImageRecognizeLocal::ResumeAlgorithm() {
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get()) manager->SetEnabled(true);
}

// Final for this recognizer: the handler is removed but the manager reference stays, so
// UseSessionOrigin does not attach again while that manager exists.
void ImageRecognizeLocal::Dispose() {
    engine::Log::Info("Execute Dispose");
    OnFoundMarker = nullptr;
    if (xr::ARTrackedImageManager* manager = trackedImageManager.Get()) {
        if (xr::XRImageTrackingSubsystem* subsystem = manager->GetSubsystem()) {
            subsystem->Stop();
            subsystem->Destroy();
        }
        manager->SetEnabled(false);
        manager->SetReferenceLibrary(nullptr);
        manager->trackedImagesChanged.Remove(this, &ImageRecognizeLocal::OnTrackedImagesChanged);
    }
    // The downloaded library is a catalog asset: give back the load's hold so it is unloaded.
    if (catalog::ReferenceImageLibrary* library = referenceImageLibrary.Get()) {
        engine::Engine* current = engine::Engine::TryCurrent();
        if (auto* catalogSystem = current ? current->FindSubsystem<catalog::CatalogSystem>() : nullptr)
            catalogSystem->Release(library->GetInstanceID());
    }
    // Cleared so that a second Dispose does not release the asset twice.
    referenceImageLibrary = {};
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
