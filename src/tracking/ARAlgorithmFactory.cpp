/*
 * Builds, switches and tears down the tracking set-up of one AR experience at a time on top of a
 * rig that outlives them. CreateBaseARAlgorithm has to run first, because the tracking modes take
 * their session origin, pose driver or raycast manager from the base algorithm through Parts().
 * InitializeARAlgorithmByARProperty then creates the script host if asked for and branches by
 * tracker type into focus placement, image tracking, gyro or fixed content. Focus state changes
 * flow from the placement to the script host and to OnFocusPlacementEvent. Dispose ends the
 * experience but keeps the base algorithm for the next one.
 */
#include "tracking/ARAlgorithmFactory.h"

#include <cstdint>
#include <string>

#include "content/AssetsLoader.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARCameraBackground.h"
#include "platform/xr/ARCameraManager.h"
#include "platform/xr/ARRaycastManager.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "tracking/FixedAlgorithm.h"
#include "tracking/FocusPlacement.h"
#include "tracking/GyroAlgorithm.h"
#include "tracking/ImageRecognizeLocal.h"
#include "tracking/ImageTrackAlgorithm.h"
#include "tracking/PlaneDetectionAlgorithm.h"
#include "tracking/PointCloudAlgorithm.h"
#include "tracking/TrackingRequire.h"
#include "tracking/WorldTrackingAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

using Commom::AssetsLoader;
using detail::Require;

namespace {

// Get() gives null for a component that is not set or no longer lives, and such a component is
// skipped. Pausing and resuming therefore work on a rig that has only some of its parts.
template <class T>
void SetEnabled(const engine::Ref<T>& _component, bool _enabled) {
    if (T* component = _component.Get()) component->SetEnabled(_enabled);
}

// The content instance of the gyro and fixed modes (registered for the release sweep).
engine::SceneObject& InstanceContent(const engine::Ref<catalog::TemplateAsset>& _arExperience) {
    return Require(AssetsLoader::InstanceGameObject(&Require(_arExperience, "experience template")), "content instance");
}

} // namespace

ARAlgorithmFactory& ARAlgorithmFactory::GetAlgorithmFactory() {
    // The static local is initialised once, on the first call. As the object is on the heap and is
    // not deleted, its destructor does not run at process exit, when the engine objects it refers
    // to may already be gone.
    static ARAlgorithmFactory* instance = new ARAlgorithmFactory();  // never torn down
    return *instance;
}

ARAlgorithmFactory::~ARAlgorithmFactory() = default;

ARComponentPart* ARAlgorithmFactory::Parts() const {
    return Require(baseAlgorithm_.get(), "world-tracking algorithm").GetAlgorithm();
}

// These four queries also answer false while the algorithm does not exist. Plane detection and
// point cloud are created by the SLAM modes and dropped by Dispose, so outside such an experience
// they read false whatever the device can do.
bool ARAlgorithmFactory::IsSupportedAR() { return baseAlgorithm_ && baseAlgorithm_->IsSupported(); }
bool ARAlgorithmFactory::IsSupportedPlaneDetect() { return planeDetectorAlgorithm_ && planeDetectorAlgorithm_->IsSupported(); }
bool ARAlgorithmFactory::IsSupportedPointCloud() { return pointCloudAlgorithm_ && pointCloudAlgorithm_->IsSupported(); }
bool ARAlgorithmFactory::IsSupportedImageTrack() { return imageTrackAlgorithm_ && imageTrackAlgorithm_->IsSupported(); }

void ARAlgorithmFactory::CreateBaseARAlgorithm() {
    // A repeated call does nothing, so the session and rig carry over from one experience to the
    // next.
    if (baseAlgorithm_) return;
    baseAlgorithm_ = std::make_unique<WorldTrackingAlgorithm>();
    baseAlgorithm_->Initialize();
}

void ARAlgorithmFactory::CreateImageRecognizeLocalAlgorithm(std::function<void(std::string)> _onTracked,
                                                            engine::Ref<catalog::ReferenceImageLibrary> _imageLibrary) {
    // Fails here, before anything is created, if the base algorithm has not been built yet.
    ARComponentPart* parts = Parts();
    // The recognizer is created once. On later calls the existing one is kept and the library
    // passed in is not used.
    if (!imageRecognizeAlgorithm_)
        imageRecognizeAlgorithm_ = std::make_unique<ImageRecognizeLocal>(parts->SessionOrigin.Get(), _imageLibrary);
    ImageRecognizeLocal* recognizer = imageRecognizeAlgorithm_->GetAlgorithm();
    // The first callback stays in place.
    if (!recognizer->OnFoundMarker)
        recognizer->OnFoundMarker = [onTracked = std::move(_onTracked)](std::string _name) {
            // The wrapper fills OnFoundMarker even when the caller passed an empty callback, so
            // emptiness is tested at the time of the call; invoking an empty std::function would
            // throw.
            if (onTracked) onTracked(std::move(_name));
        };
    // The rig may still be loading (the library can arrive first): the recognizer takes the
    // manager of the session origin and starts once the rig is there.
    auto start = [this] {
        // This may run long after the call that queued it, so both algorithms are looked up again
        // through the factory instead of being captured as pointers that a reset would leave
        // dangling.
        if (!imageRecognizeAlgorithm_ || !baseAlgorithm_) return;
        ImageRecognizeLocal* current = imageRecognizeAlgorithm_->GetAlgorithm();
        current->UseSessionOrigin(baseAlgorithm_->GetAlgorithm()->SessionOrigin.Get());
        current->Initialize();
    };
    // Only the concrete world-tracking class can defer work until the rig is loaded, hence the
    // cast. With another base algorithm the start happens immediately.
    if (auto* world = dynamic_cast<WorldTrackingAlgorithm*>(baseAlgorithm_.get())) world->WhenRigReady(std::move(start));
    else start();
}

// The parameters are taken by value because this is a coroutine: the image-tracking branch
// suspends, and references to the caller's objects might not survive until it resumes. The other
// branches run through without waiting.
engine::Task<> ARAlgorithmFactory::InitializeARAlgorithmByARProperty(Commom::ARProperty _arProperty,
                                                                     engine::Ref<catalog::TemplateAsset> _arExperience) {
    // The host comes first, so that the placement made below can be connected to it.
    if (_arProperty.HasRuntimeScripts) {
        // The focus event holds a plain pointer to the host, so the old host must be unsubscribed
        // before the assignment below destroys it.
        DisconnectHook();
        tesselHook = std::make_unique<Common::TesselHook>(false);
        tesselHook->InitializeHook(_arProperty.DomainName, _arProperty.MainEntry);
    }
    // Used only for the error text of the default branch: an unlisted value 42 would give "Actual
    // value was 42."
    const auto mode = static_cast<uint32_t>(_arProperty.TrackerType);
    switch (_arProperty.TrackerType) {
    case Commom::TrackerType::Freeplaceslam:
    case Commom::TrackerType::Focusslam:
        InvokeSLAMModule(_arProperty, _arExperience);
        break;
    case Commom::TrackerType::ImageRecognize:
        // Only logged: the task still completes normally, with no tracker and no content set up.
        engine::Log::Error("ImageRecognize can not using");
        break;
    case Commom::TrackerType::ImageTracking:
        co_await InvokeImageTracking(_arProperty, _arExperience);
        break;
    case Commom::TrackerType::Gyro:
        InvokeGyroAlgorithm(_arExperience);
        break;
    case Commom::TrackerType::Fixed:
        InvokeFixedAlgorithm(_arExperience);
        break;
    // Needs no tracking, so no content is instantiated here either; a script host created above is
    // the only thing set up.
    case Commom::TrackerType::Only3D:
        break;
    default:
        throw engine::ArgumentOutOfRangeError("TrackerType", "Actual value was " + std::to_string(mode) + ".");
    }
}

engine::Task<> ARAlgorithmFactory::InvokeImageTracking(Commom::ARProperty _arProperty,
                                                       engine::Ref<catalog::TemplateAsset> _arExperience) {
    engine::Ref<catalog::ReferenceImageLibrary> library = co_await AssetsLoader::LoadReferenceImageLibrary("ReferenceImageLibrary");
    // Kept before any later step can throw, so that Dispose can give the load back even when the
    // rest of the set-up fails.
    imageTrackLibrary = library;
    // The last experience's tracker was only released; its manager goes with it now.
    if (imageTrackAlgorithm_) {
        imageTrackAlgorithm_->Dispose();
        imageTrackAlgorithm_.reset();
    }
    ARComponentPart* parts = Parts();
    engine::SceneObject* origin = Require(parts->SessionOrigin, "session origin").GetSceneObject();
    // The content sits on pictures in the world, so the camera must follow the device in full;
    // a released world-tracking, gyro or fixed experience leaves the driver off or limited.
    xr::TrackedPoseDriver& driver = Require(parts->TrackedPoseDriver, "pose driver");
    driver.SetTrackingType(xr::TrackingType::RotationAndPosition);
    driver.SetEnabled(true);
    // PauseCameraBackground switches the session origin off, so it is switched on again here in
    // case the last experience ended paused.
    parts->SessionOrigin->SetEnabled(true);
    imageTrackAlgorithm_ = std::make_unique<ImageTrackAlgorithm>(origin, library, _arProperty.ImageLostMode,
                                                                 _arProperty.OnScreenPositionOffset);
    ImageTrackAlgorithm* tracker = imageTrackAlgorithm_->GetAlgorithm();
    tracker->SetTrackedImagePrefab(_arExperience);
    tracker->Initialize();
    // The tracker may have no pending initialization, and then there is nothing to wait for.
    // Otherwise awaiting it delays completion until the tracker is set up and passes its failure
    // on to the caller.
    if (tracker->GetInitialization().IsValid()) co_await tracker->GetInitialization();
}

void ARAlgorithmFactory::InvokeSLAMModule(const Commom::ARProperty& _arProperty, engine::Ref<catalog::TemplateAsset> _arExperience) {
    // Runs first because it checks the rig parts: if one is missing, it throws before a placement
    // object has been created.
    AdditionPlaneDetection(_arProperty.PlaneDetectionMode);
    if (_arProperty.PointCloudVisualizer) AdditionPointCloud();
    // Registered, so the release sweep destroys it.
    engine::SceneObject* holder = AssetsLoader::CreateEmptyGameObject("FocusPlacement");
    auto* placement = holder->AddComponent<Interactions::FocusPlacement>();
    Placement = placement;
    placementObject = placement;
    placement->PlacementPrefab = _arExperience;
    // Both listeners are attached before Initialize, so that a state raised while the search
    // starts is not missed. DisconnectHook must remove exactly this pair of object and method.
    if (tesselHook) placement->OnFocusStateChange.Add(tesselHook.get(), &Common::TesselHook::OnFocusSlamStateChange);
    placement->OnStateChanged.Add(*placement, [this, placement](Interactions::FocusState _state) {
        // The cast to IPlacement fixes the sender's address before it becomes a void pointer. With
        // several base classes the address of the component and that of its interface can differ,
        // and listeners can compare the sender with GetPlacement().
        OnFocusPlacementEvent(static_cast<const Interactions::IPlacement*>(placement), Interactions::MakeFocusMessage(_state));
    });
    placement->Initialize();
}

void ARAlgorithmFactory::InvokeFixedAlgorithm(engine::Ref<catalog::TemplateAsset> _arExperience) {
    fixedAlgorithm_ = std::make_unique<FixedAlgorithm>(&Require(Parts()->TrackedPoseDriver, "pose driver"));
    fixedAlgorithm_->Initialize();
    engine::Transform* content = InstanceContent(_arExperience).GetTransform();
    content->SetParent(fixedAlgorithm_->GetAlgorithm()->GetFixedPoint(), true);
    // The pose is set after parenting, so whatever pose the instance had before does not remain.
    // glm's quaternion constructor takes w first, which makes (1, 0, 0, 0) the identity rotation.
    content->SetPosition(glm::vec3(0.f));
    content->SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
}

void ARAlgorithmFactory::InvokeGyroAlgorithm(engine::Ref<catalog::TemplateAsset> _arExperience) {
    ARComponentPart* parts = Parts();
    // Unlike the fixed mode, this one also needs the session origin, and its content is not
    // parented to an object of the algorithm.
    gyroAlgorithm_ = std::make_unique<GyroAlgorithm>(&Require(parts->TrackedPoseDriver, "pose driver"),
                                                     &Require(parts->SessionOrigin, "session origin"));
    gyroAlgorithm_->Initialize();
    engine::Transform* content = InstanceContent(_arExperience).GetTransform();
    content->SetPosition(glm::vec3(0.f));
    content->SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
}

void ARAlgorithmFactory::AdditionPlaneDetection(xr::PlaneDetectionMode _detectionMode) {
    ARComponentPart* parts = Parts();
    // PlanePrefab is read at this moment, so it must be set before the experience starts. Dispose
    // clears it, and each experience that wants its own plane visuals has to set it again.
    planeDetectorAlgorithm_ = std::make_unique<PlaneDetectionAlgorithm>(
        Require(parts->SessionOrigin, "session origin").GetSceneObject(), _detectionMode, PlanePrefab,
        &Require(parts->TrackedPoseDriver, "pose driver"), &Require(parts->RaycastManager, "raycast manager"));
    planeDetectorAlgorithm_->Initialize();
}

void ARAlgorithmFactory::AdditionPointCloud() {
    // CloudPointPrefab follows the same rule as PlanePrefab: set it before this call, and again
    // after a Dispose.
    pointCloudAlgorithm_ = std::make_unique<PointCloudAlgorithm>(
        Require(Parts()->SessionOrigin, "session origin").GetSceneObject(), CloudPointPrefab);
    pointCloudAlgorithm_->Initialize();
}

void ARAlgorithmFactory::ResumeImageTrackARAlgorithm() {
    // A tracker can exist without an image manager, and in that case there is nothing to resume.
    if (imageTrackAlgorithm_ && imageTrackAlgorithm_->GetAlgorithm()->GetTrackedImageManager())
        imageTrackAlgorithm_->ResumeAlgorithm();
}

void ARAlgorithmFactory::PauseCameraBackground() {
    if (!baseAlgorithm_) return;
    ARComponentPart* parts = baseAlgorithm_->GetAlgorithm();
    SetEnabled(parts->ARCameraBackground, false);
    SetEnabled(parts->CameraManager, false);
    SetEnabled(parts->SessionOrigin, false);
}

void ARAlgorithmFactory::ResumeCmaeraBackground() {
    if (!baseAlgorithm_) return;
    ARComponentPart* parts = baseAlgorithm_->GetAlgorithm();
    // Switches all three parts on, whatever their state was before the pause.
    SetEnabled(parts->ARCameraBackground, true);
    SetEnabled(parts->CameraManager, true);
    SetEnabled(parts->SessionOrigin, true);
}

void ARAlgorithmFactory::OnUpdate() {
    if (tesselHook) tesselHook->OnUpdate();
}

// Ends the current experience. The base, image recognition, fixed and gyro algorithms are not
// touched here; fixed and gyro are replaced when their mode is next started.
void ARAlgorithmFactory::Dispose() {
    CloudPointPrefab.Reset();
    PlanePrefab.Reset();
    // Null if the placement's scene object has already been destroyed, in which case its Dispose
    // is skipped below.
    Interactions::IPlacement* placement = GetPlacement();
    // Unsubscribed before both disposals, so a state change raised while the placement shuts down
    // cannot reach a host that is already disposed.
    DisconnectHook();
    if (tesselHook) tesselHook->Dispose();  // kept: a disposed host ignores the per-frame calls
    if (placement) placement->Dispose();
    if (planeDetectorAlgorithm_) {
        planeDetectorAlgorithm_->Dispose();
        planeDetectorAlgorithm_.reset();
    }
    if (pointCloudAlgorithm_) {
        pointCloudAlgorithm_->Dispose();
        pointCloudAlgorithm_.reset();
    }
    // The tracker's content lives under "Trackables", out of the release sweep's reach: without
    // this it would stay on screen through every later experience. The tracker itself stays
    // with its manager, so that the device's image tracking can still be asked about.
    if (imageTrackAlgorithm_) imageTrackAlgorithm_->GetAlgorithm()->ReleaseContent();
    // The library load is nobody else's: without giving it back, every image-tracking
    // experience would keep its package's pictures loaded for the rest of the run.
    if (catalog::ReferenceImageLibrary* library = imageTrackLibrary.Get()) {
        // At shutdown there may be no engine or no catalog system to give the load back to; the
        // reference is then just dropped. The release must come before the Reset below, since the
        // instance ID is read from the library.
        engine::Engine* current = engine::Engine::TryCurrent();
        if (auto* catalogs = current ? current->FindSubsystem<catalog::CatalogSystem>() : nullptr)
            catalogs->Release(library->GetInstanceID());
    }
    imageTrackLibrary.Reset();
    Placement = nullptr;
    placementObject.Reset();
}

void ARAlgorithmFactory::DisconnectHook() {
    if (!tesselHook) return;
    // The cast gives null both when there is no live placement and when it is of another type, so
    // the event of a destroyed component is not touched.
    if (auto* focus = dynamic_cast<Interactions::FocusPlacement*>(GetPlacement()))
        focus->OnFocusStateChange.Remove(tesselHook.get(), &Common::TesselHook::OnFocusSlamStateChange);
}

void ARAlgorithmFactory::ResetForTests() {
    // The engine that held the algorithms' objects may be gone: Refs read null, nothing is disposed.
    CloudPointPrefab.Reset();
    PlanePrefab.Reset();
    DisconnectHook();  // the placement may outlive the host it would call
    Placement = nullptr;
    placementObject.Reset();
    tesselHook.reset();
    planeDetectorAlgorithm_.reset();
    pointCloudAlgorithm_.reset();
    imageTrackAlgorithm_.reset();
    imageTrackLibrary.Reset();
    imageRecognizeAlgorithm_.reset();
    fixedAlgorithm_.reset();
    gyroAlgorithm_.reset();
    // Goes last because other algorithms were constructed with pointers to the rig components it
    // provides.
    baseAlgorithm_.reset();
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
