#include "platform/xr/ARTrackedImageManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/XRSimulation.h"
#include "platform/engine/WorkerPool.h"
#include "platform/vision/PictureDetector.h"
#include "platform/vision/PictureTracker.h"
#include "platform/xr/detail/SessionReset.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {
namespace {

// With every known picture followed by optical flow, detection still runs at this rate.
constexpr int DetectionInterval = 10;
// Detection's upscaled second pass (small pictures) runs on every third detection only: it
// doubles a detection's cost, and a small picture is then found within three images.
constexpr int FinePassInterval = 3;

class ImmutableReferenceImageLibrary final : public RuntimeReferenceImageLibrary {};

// A picture's camera-space pose (vision convention: x right, y down, z forward; plane x right,
// y down the texture, z into it) as a session pose (picture local: x right, z up the texture,
// +y out of its face), from the device pose the image was taken at.
Pose SessionPose(const vision::PictureObservation& _seen, const Pose& _device) {
    // Camera y down -> device y up; plane (x, -z, -y of local) -> local.
    const glm::dmat3 flipY(1, 0, 0, 0, -1, 0, 0, 0, 1);
    const glm::dmat3 planeToLocal(glm::dvec3(1, 0, 0), glm::dvec3(0, 0, -1), glm::dvec3(0, -1, 0));
    glm::dmat3 rotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rotation[c][r] = _seen.Rotation(r, c);
    const glm::dmat3 device = glm::mat3_cast(glm::dquat(_device.Rotation));
    const glm::dmat3 world = device * flipY * rotation * planeToLocal;
    const glm::dvec3 t(_seen.Translation[0], _seen.Translation[1], _seen.Translation[2]);
    const glm::dvec3 position = device * (flipY * t) + glm::dvec3(_device.Position);
    return Pose{glm::vec3(position), glm::normalize(glm::quat(glm::quat_cast(world)))};
}

} // namespace

// One camera image's work, shared with the worker. The main thread waits for it at the next
// step when it is not done yet.
struct ARTrackedImageManager::FrameJob {
    CameraFrame Frame;
    std::shared_ptr<const vision::GrayImage> Previous;
    std::shared_ptr<RuntimeReferenceImageLibrary> Library;  // the library the indices refer to
    std::vector<std::shared_ptr<const vision::ReferencePicture>> Pictures;  // index = library index
    std::vector<vision::PictureObservation> Follow;  // Picture = library index
    bool Detect = true;
    bool FinePass = true;
    std::vector<vision::PictureObservation> Found;  // Picture = library index
    std::mutex Mutex;
    std::condition_variable Finished;
    bool Done = false;

    void Run() {
        std::vector<vision::PictureObservation> found;
        // The job ends whatever happens: the main thread waits for it at the next step. An image
        // the vision code refuses (OpenCV throws on some sizes) matches nothing.
        try {
            found = Look();
        } catch (const std::exception& _error) {
            engine::Log::Error(std::string("xr: image tracking failed on a camera image: ") + _error.what());
        }
        std::lock_guard lock(Mutex);
        Found = std::move(found);
        Done = true;
        Finished.notify_all();
    }
    void Wait() {
        std::unique_lock lock(Mutex);
        Finished.wait(lock, [this] { return Done; });
    }

private:
    std::vector<vision::PictureObservation> Look() const {
        std::vector<vision::PictureObservation> found;
        std::vector<const vision::ReferencePicture*> lookFor;
        for (const auto& picture : Pictures) lookFor.push_back(picture.get());
        for (const vision::PictureObservation& last : Follow) {
            if (!Previous) break;
            if (auto followed = vision::PictureTracker().Track(*Previous, *Frame.Image, last, Frame.Intrinsics)) {
                lookFor[size_t(last.Picture)] = nullptr;
                found.push_back(std::move(*followed));
            }
        }
        if (Detect) {
            vision::DetectionResult detected = vision::PictureDetector().Detect(*Frame.Image, lookFor, Frame.Intrinsics, FinePass);
            for (vision::PictureObservation& observation : detected.Found) found.push_back(std::move(observation));
        }
        return found;
    }
};

struct ARTrackedImageManager::Known {
    Guid Reference;
    TrackableId Id;
    std::optional<vision::PictureObservation> Last;  // matched in the latest image processed
    engine::Ref<engine::SceneObject> Object;
    engine::Ref<ARTrackedImage> Image;
};

void ARTrackedImageManager::DescribeType(engine::TypeBuilder<ARTrackedImageManager>&) {}

ARTrackedImageManager::ARTrackedImageManager() = default;
ARTrackedImageManager::~ARTrackedImageManager() = default;

std::shared_ptr<RuntimeReferenceImageLibrary> ARTrackedImageManager::CreateRuntimeLibrary() {
    if (GetSubsystem() && detail::ProfileSupports(capability::MutableReferenceLibrary))
        return std::make_shared<MutableRuntimeReferenceImageLibrary>();
    return std::make_shared<ImmutableReferenceImageLibrary>();
}

void ARTrackedImageManager::SetReferenceLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> _library) {
    if (_library == referenceLibrary) return;
    referenceLibrary = std::move(_library);
    pending.reset();  // its indices refer to the old library
    previousImage.reset();
    RemoveAll();
}

void ARTrackedImageManager::RemoveAll() {
    if (known.empty()) return;
    std::vector<std::unique_ptr<Known>> gone = std::move(known);
    known.clear();
    ARTrackedImagesChangedEventArgs args;
    for (const auto& entry : gone)
        if (entry->Image) args.removed.push_back(entry->Image.Get());
    if (!args.removed.empty()) trackedImagesChanged(args);
    // After the event: handlers may still look at the removed images while it runs.
    for (const auto& entry : gone)
        if (entry->Object) engine::Destroy(entry->Object.Get());
}

XRImageTrackingSubsystem* ARTrackedImageManager::GetSubsystem() const {
    return subsystem.Get();
}

std::vector<ARTrackedImage*> ARTrackedImageManager::GetTrackables() const {
    std::vector<ARTrackedImage*> images;
    for (const auto& entry : known)
        if (entry->Image) images.push_back(entry->Image.Get());
    return images;
}

void ARTrackedImageManager::Awake() {
    if (detail::ProfileSupports(capability::ImageTracking)) subsystem.Create();
    resetHandlerId = detail::AddSessionResetHandler([this] { RemoveAll(); });
}

void ARTrackedImageManager::OnEnable() {
    XRImageTrackingSubsystem* tracking = GetSubsystem();
    if (!tracking) return;
    tracking->Start();
    // Nothing seen while disabled counts: known pictures are Limited until matched in a new image.
    for (const auto& entry : known) {
        entry->Last.reset();
        if (entry->Image) entry->Image->SetDetection(entry->Id, TrackingState::Limited, entry->Image->GetSessionPose());
    }
    XRSimulation& simulation = XRSimulation::Current();
    // Images drawn before now show the world as it was while the manager was off.
    lastFrame = std::max(lastFrame, engine::Engine::Current().GetClock().FrameCount());
    detectionsSinceFinePass = 0;  // the first look after a (re)start is a full one
    simulation.GetCameraSource().Acquire();
    holdsCamera = true;
    stepId = simulation.AddStep(XRSimulation::StepOrder::Manager, [this] { Step(); });
}

void ARTrackedImageManager::OnDisable() {
    if (XRImageTrackingSubsystem* tracking = GetSubsystem()) tracking->Stop();
    detail::RemoveStep(stepId);
    if (pending) pending->Wait();  // the worker must not outlive what it reads; its result is dropped
    pending.reset();
    previousImage.reset();
    if (XRSimulation* simulation = detail::FindSimulation(); simulation && holdsCamera)
        simulation->GetCameraSource().Release();
    holdsCamera = false;
}

void ARTrackedImageManager::OnDestroy() {
    detail::RemoveSessionResetHandler(resetHandlerId);
    subsystem.Destroy();
}

void ARTrackedImageManager::Step() {
    XRImageTrackingSubsystem* tracking = GetSubsystem();
    if (!tracking || !tracking->IsRunning() || !referenceLibrary) return;
    if (!detail::SessionLetsTrackablesUpdate(false)) return;
    // Objects destroyed by others are forgotten, not reported.
    std::erase_if(known, [](const auto& _entry) { return !_entry->Object || !_entry->Image; });

    ARTrackedImagesChangedEventArgs args;
    if (pending) {
        std::shared_ptr<FrameJob> job = std::move(pending);
        job->Wait();
        if (job->Library == referenceLibrary) ApplyJob(*job, args);
    }
    if (auto frame = XRSimulation::Current().GetCameraSource().TakeLatest(lastFrame)) StartJob(*frame);

    ARSessionOrigin* origin = GetComponent<ARSessionOrigin>();
    for (const auto& entry : known) {
        ARTrackedImage& image = *entry->Image;
        const bool added = std::find(args.added.begin(), args.added.end(), &image) != args.added.end();
        if (added) continue;
        if (image.GetTrackingState() == TrackingState::Tracking && image.IsEnabled()) {
            const Pose pose = origin ? origin->SessionToWorld(image.GetSessionPose()) : image.GetSessionPose();
            entry->Object->GetTransform()->SetPositionAndRotation(pose.Position, pose.Rotation);
        }
        args.updated.push_back(&image);
    }
    if (!args.added.empty() || !args.updated.empty()) trackedImagesChanged(args);
}

void ARTrackedImageManager::StartJob(const CameraFrame& _frame) {
    lastFrame = _frame.Frame;
    auto job = std::make_shared<FrameJob>();
    job->Frame = _frame;
    job->Previous = previousImage;
    job->Library = referenceLibrary;
    for (const XRReferenceImage& reference : referenceLibrary->GetImages()) job->Pictures.push_back(reference.features);
    bool everyoneFollowed = !job->Pictures.empty();
    for (size_t index = 0; index < job->Pictures.size(); ++index) {
        const Guid guid = referenceLibrary->GetImages()[index].guid;
        auto entry = std::find_if(known.begin(), known.end(), [&](const auto& _k) { return _k->Reference == guid; });
        if (entry != known.end() && (*entry)->Last) {
            vision::PictureObservation follow = *(*entry)->Last;
            follow.Picture = int(index);
            job->Follow.push_back(std::move(follow));
        } else {
            everyoneFollowed = false;
        }
    }
    job->Detect = !everyoneFollowed || !previousImage || ++jobsSinceDetection >= DetectionInterval;
    if (job->Detect) {
        jobsSinceDetection = 0;
        job->FinePass = detectionsSinceFinePass++ % FinePassInterval == 0;
    }
    pending = job;
    engine::Engine::Current().GetWorkers().Post([job] { job->Run(); });
}

void ARTrackedImageManager::ApplyJob(FrameJob& _job, ARTrackedImagesChangedEventArgs& _args) {
    previousImage = _job.Frame.Image;
    const std::vector<XRReferenceImage>& references = referenceLibrary->GetImages();
    for (const auto& entry : known) entry->Last.reset();
    for (vision::PictureObservation& seen : _job.Found) {
        if (seen.Picture < 0 || size_t(seen.Picture) >= references.size()) continue;
        const XRReferenceImage& reference = references[size_t(seen.Picture)];
        const Pose pose = SessionPose(seen, _job.Frame.DevicePose);
        auto entry = std::find_if(known.begin(), known.end(), [&](const auto& _k) { return _k->Reference == reference.guid; });
        if (entry == known.end()) {
            if (!Add(reference, pose)) continue;
            _args.added.push_back(known.back()->Image.Get());
            entry = std::prev(known.end());
        }
        (*entry)->Image->SetDetection((*entry)->Id, TrackingState::Tracking, pose);
        (*entry)->Last = std::move(seen);
    }
    for (const auto& entry : known)
        if (!entry->Last && entry->Image)
            entry->Image->SetDetection(entry->Id, TrackingState::Limited, entry->Image->GetSessionPose());
}

ARTrackedImage* ARTrackedImageManager::Add(const XRReferenceImage& _reference, const Pose& _sessionPose) {
    engine::Transform* parent = nullptr;
    ARSessionOrigin* origin = GetComponent<ARSessionOrigin>();
    if (origin) parent = origin->TrackablesParent.Get();
    engine::SceneObject* object = trackedImagePrefab ? trackedImagePrefab->Instantiate(parent)
                                                     : engine::SceneObject::Create(_reference.name, parent);
    if (!object) return nullptr;
    const Pose worldPose = origin ? origin->SessionToWorld(_sessionPose) : _sessionPose;
    object->GetTransform()->SetPositionAndRotation(worldPose.Position, worldPose.Rotation);
    ARTrackedImage* image = object->GetComponent<ARTrackedImage>();
    if (!image) image = object->AddComponent<ARTrackedImage>();
    auto entry = std::make_unique<Known>();
    entry->Reference = _reference.guid;
    entry->Id = detail::NextTrackableId(detail::TrackableKind::Image);
    entry->Object = engine::Ref<engine::SceneObject>(object);
    entry->Image = engine::Ref<ARTrackedImage>(image);
    image->SetReferenceImage(_reference);
    const float width = _reference.width.value_or(XRReferenceImage::DefaultPhysicalWidth);
    const float height = _reference.features ? float(_reference.features->PhysicalHeight()) : width;
    image->SetSize({width, height});
    image->SetDetection(entry->Id, TrackingState::Tracking, _sessionPose);
    known.push_back(std::move(entry));
    return image;
}

} // namespace xr
