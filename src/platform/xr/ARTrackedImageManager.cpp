#include "platform/xr/ARTrackedImageManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include <glm/gtc/constants.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/XRSimulation.h"
#include "platform/xr/detail/ImageFingerprint.h"
#include "platform/xr/detail/SessionReset.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {
namespace {

// Tracking thresholds (see the header).
constexpr float FullFacingDegrees = 60.f;
constexpr float LimitedFacingDegrees = 80.f;
constexpr float FullVisibleFraction = 0.9f;
constexpr float FullAreaFraction = 0.02f;
constexpr int SampleGrid = 9;  // sample points per side of a picture

class ImmutableReferenceImageLibrary final : public RuntimeReferenceImageLibrary {};

// Fingerprints of the world pictures' textures, made once per texture for every manager of
// the engine. A texture is known by its address and checked through a weak pointer, so a new
// world (new textures) is fingerprinted afresh.
class PictureFingerprints final : public engine::EngineSubsystem {
public:
    explicit PictureFingerprints(engine::Engine&) {}
    const std::vector<float>* Get(const std::shared_ptr<render::Texture>& _texture) {
        if (!_texture) return nullptr;
        std::erase_if(entries, [](const auto& _entry) { return _entry.second.Texture.expired(); });
        auto found = entries.find(_texture.get());
        if (found == entries.end() || found->second.Texture.lock() != _texture)
            found = entries.insert_or_assign(_texture.get(), Entry{_texture, ComputeImageFingerprint(*_texture)}).first;
        return &found->second.Fingerprint;
    }

private:
    struct Entry {
        std::weak_ptr<render::Texture> Texture;
        std::vector<float> Fingerprint;
    };
    std::map<const render::Texture*, Entry> entries;
};

// How the sensor sees a picture, from geometry alone.
TrackingState Observe(const WorldPicture& _picture, const Pose& _device, const SensorSettings& _sensor) {
    const glm::vec3 centre = _picture.Pose.Position;
    const glm::vec3 toDevice = _device.Position - centre;
    const float distance = glm::length(toDevice);
    if (distance < _sensor.NearRange || distance > _sensor.FarRange || distance <= 0.f) return TrackingState::None;
    const glm::vec3 normal = glm::normalize(_picture.Pose.Rotation * glm::vec3(0.f, 1.f, 0.f));
    const float facing = glm::degrees(std::acos(std::clamp(glm::dot(normal, toDevice / distance), -1.f, 1.f)));
    if (facing > LimitedFacingDegrees) return TrackingState::None;

    const glm::quat toCamera = glm::inverse(_device.Rotation);
    const float tanHalf = std::tan(glm::radians(_sensor.VerticalFieldOfView) * 0.5f);
    const float aspect = float(_sensor.ImageWidth) / float(std::max(_sensor.ImageHeight, 1));
    // Normalised image coordinates (-1..1 inside) of a point, or nullopt behind the sensor.
    auto project = [&](const glm::vec2& _local) -> std::optional<glm::vec2> {
        const glm::vec3 world = centre + _picture.Pose.Rotation * glm::vec3(_local.x, 0.f, _local.y);
        const glm::vec3 view = toCamera * (world - _device.Position);
        if (view.z <= 1e-4f) return std::nullopt;
        return glm::vec2(view.x / (view.z * tanHalf * aspect), view.y / (view.z * tanHalf));
    };
    const float halfW = _picture.Width * 0.5f, halfH = _picture.Height() * 0.5f;
    int inView = 0;
    for (int j = 0; j < SampleGrid; ++j)
        for (int i = 0; i < SampleGrid; ++i) {
            const glm::vec2 local(-halfW + 2.f * halfW * float(i) / float(SampleGrid - 1),
                                  -halfH + 2.f * halfH * float(j) / float(SampleGrid - 1));
            const auto p = project(local);
            if (p && std::abs(p->x) <= 1.f && std::abs(p->y) <= 1.f) ++inView;
        }
    if (inView == 0) return TrackingState::None;
    const float visible = float(inView) / float(SampleGrid * SampleGrid);

    // Projected area of the quad (shoelace), as a fraction of the image (4 square units).
    float area = 0.f;
    const glm::vec2 corners[4] = {{-halfW, -halfH}, {halfW, -halfH}, {halfW, halfH}, {-halfW, halfH}};
    std::optional<glm::vec2> projected[4];
    bool allInFront = true;
    for (int k = 0; k < 4; ++k) allInFront = (projected[k] = project(corners[k])).has_value() && allInFront;
    if (allInFront) {
        for (int k = 0; k < 4; ++k) {
            const glm::vec2 a = *projected[k], b = *projected[(k + 1) % 4];
            area += a.x * b.y - b.x * a.y;
        }
        area = std::abs(area) * 0.5f / 4.f;
    }
    if (facing <= FullFacingDegrees && visible >= FullVisibleFraction && area >= FullAreaFraction)
        return TrackingState::Tracking;
    return TrackingState::Limited;
}

} // namespace

struct ARTrackedImageManager::Known {
    std::string PictureName;
    TrackableId Id;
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
    stepId = XRSimulation::Current().AddStep(XRSimulation::StepOrder::Manager, [this] { Step(); });
}

void ARTrackedImageManager::OnDisable() {
    if (XRImageTrackingSubsystem* tracking = GetSubsystem()) tracking->Stop();
    detail::RemoveStep(stepId);
}

void ARTrackedImageManager::OnDestroy() {
    detail::RemoveSessionResetHandler(resetHandlerId);
    subsystem.Destroy();
}

void ARTrackedImageManager::Step() {
    XRImageTrackingSubsystem* tracking = GetSubsystem();
    if (!tracking || !tracking->IsRunning() || !referenceLibrary) return;
    // Objects destroyed by others are forgotten, not reported.
    std::erase_if(known, [](const auto& _entry) { return !_entry->Object || !_entry->Image; });

    XRSimulation& simulation = XRSimulation::Current();
    const SimulatedWorld& world = simulation.GetWorld();
    const Pose device = simulation.GetDevicePose();
    PictureFingerprints& fingerprints = engine::Engine::Current().GetSubsystem<PictureFingerprints>();
    ARSessionOrigin* origin = GetComponent<ARSessionOrigin>();
    auto toWorld = [origin](const Pose& _pose) { return origin ? origin->SessionToWorld(_pose) : _pose; };

    ARTrackedImagesChangedEventArgs args;
    for (const auto& entry : known) {
        const WorldPicture* picture = world.FindPicture(entry->PictureName);
        const TrackingState state = picture ? Observe(*picture, device, world.Sensor) : TrackingState::None;
        ARTrackedImage& image = *entry->Image;
        image.SetDetection(entry->Id, state, picture ? picture->Pose : image.GetSessionPose());
        if (state == TrackingState::Tracking && image.IsEnabled()) {
            const Pose pose = toWorld(picture->Pose);
            entry->Object->GetTransform()->SetPositionAndRotation(pose.Position, pose.Rotation);
        }
        args.updated.push_back(&image);
    }
    for (const WorldPicture& picture : world.Pictures) {
        const bool isKnown = std::any_of(known.begin(), known.end(),
                                         [&](const auto& _entry) { return _entry->PictureName == picture.Name; });
        if (isKnown) continue;
        if (Observe(picture, device, world.Sensor) != TrackingState::Tracking) continue;
        const std::vector<float>* fingerprint = fingerprints.Get(picture.Texture);
        const XRReferenceImage* reference = fingerprint ? referenceLibrary->Match(*fingerprint) : nullptr;
        if (!reference) continue;
        if (ARTrackedImage* added = Add(picture, *reference, toWorld(picture.Pose))) args.added.push_back(added);
    }
    if (!args.added.empty() || !args.updated.empty()) trackedImagesChanged(args);
}

ARTrackedImage* ARTrackedImageManager::Add(const WorldPicture& _picture, const XRReferenceImage& _reference,
                                           const Pose& _worldPose) {
    engine::Transform* parent = nullptr;
    if (ARSessionOrigin* origin = GetComponent<ARSessionOrigin>()) parent = origin->TrackablesParent.Get();
    engine::SceneObject* object = trackedImagePrefab ? trackedImagePrefab->Instantiate(parent)
                                                     : engine::SceneObject::Create(_picture.Name, parent);
    if (!object) return nullptr;
    object->GetTransform()->SetPositionAndRotation(_worldPose.Position, _worldPose.Rotation);
    ARTrackedImage* image = object->GetComponent<ARTrackedImage>();
    if (!image) image = object->AddComponent<ARTrackedImage>();
    auto entry = std::make_unique<Known>();
    entry->PictureName = _picture.Name;
    entry->Id = detail::NextTrackableId(detail::TrackableKind::Image);
    entry->Object = engine::Ref<engine::SceneObject>(object);
    entry->Image = engine::Ref<ARTrackedImage>(image);
    image->SetReferenceImage(_reference);
    image->SetSize({_picture.Width, _picture.Height()});
    image->SetDetection(entry->Id, TrackingState::Tracking, _picture.Pose);
    known.push_back(std::move(entry));
    return image;
}

} // namespace xr
