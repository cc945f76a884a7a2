#pragma once
// xr::ARTrackedImageManager: image tracking. Lives on the session origin's object; several
// may exist (each tracks on its own). While enabled, with its subsystem running and a
// reference library set, each AR frame step looks at every world picture:
//   - recognised: the library picture whose fingerprint matches the world picture's pixels;
//   - full tracking: facing the sensor within 60 degrees, at least 90 % of it in view, in
//     range, its projection at least 2 % of the image's area;
//   - limited: partly in view, too oblique (60 to 80 degrees) or too small;
//   - none: not in view at all (or behind, or farther than 80 degrees).
// A recognised picture is added at its first full tracking: a scene object under "Trackables"
// made from trackedImagePrefab (an empty object named after the picture without one), with
// an ARTrackedImage added when the template has none. Every later step reports each known
// picture as updated (state and pose). Replacing or clearing the reference library reports
// the known pictures as removed (their objects are destroyed after the event).
// trackedImagesChanged carries the three lists. A device without "imageTracking" has no
// subsystem; CreateRuntimeLibrary then still gives an (empty, immutable) library.
// Main thread only.
#include <memory>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/engine/Template.h"
#include "platform/xr/ARTrackedImage.h"
#include "platform/xr/RuntimeReferenceImageLibrary.h"
#include "platform/xr/XRSubsystem.h"

namespace xr {

struct WorldPicture;

struct ARTrackedImagesChangedEventArgs {
    std::vector<ARTrackedImage*> added;
    std::vector<ARTrackedImage*> updated;
    std::vector<ARTrackedImage*> removed;
};

class XRImageTrackingSubsystem final : public XRSubsystem {};

class ARTrackedImageManager : public engine::Behaviour {
    TESSEL_COMPONENT(ARTrackedImageManager)
public:
    // A new library: mutable on devices with "mutableReferenceLibrary", else immutable.
    std::shared_ptr<RuntimeReferenceImageLibrary> CreateRuntimeLibrary();

    const std::shared_ptr<RuntimeReferenceImageLibrary>& GetReferenceLibrary() const { return referenceLibrary; }
    void SetReferenceLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> _library);

    const std::shared_ptr<const engine::Template>& GetTrackedImagePrefab() const { return trackedImagePrefab; }
    void SetTrackedImagePrefab(std::shared_ptr<const engine::Template> _prefab) { trackedImagePrefab = std::move(_prefab); }

    engine::Event<const ARTrackedImagesChangedEventArgs&> trackedImagesChanged;

    XRImageTrackingSubsystem* GetSubsystem() const;
    std::vector<ARTrackedImage*> GetTrackables() const;

    ARTrackedImageManager();
    ~ARTrackedImageManager() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Step();
    void RemoveAll();  // reports every known picture removed, then destroys their objects
    ARTrackedImage* Add(const WorldPicture& _picture, const XRReferenceImage& _reference, const Pose& _worldPose);
    struct Known;
    std::shared_ptr<RuntimeReferenceImageLibrary> referenceLibrary;
    std::shared_ptr<const engine::Template> trackedImagePrefab;
    SubsystemSlot<XRImageTrackingSubsystem> subsystem;
    std::vector<std::unique_ptr<Known>> known;
    uint64_t stepId = 0;
    uint64_t resetHandlerId = 0;
};

} // namespace xr
