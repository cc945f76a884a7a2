#pragma once
// xr::ARTrackedImageManager: image tracking. Lives on the session origin's object; several
// may exist (each tracks on its own). While enabled, with its subsystem running and a
// reference library set, it holds the camera source and works on its images, never on the
// world file: each AR frame step hands the newest camera image to a worker, which follows the
// pictures already tracked with optical flow and looks for the others (keypoint matching,
// vision::PictureDetector); the result is applied at the next step (a fixed one-frame delay,
// so stepped runs give the same events on every machine), posed from the device pose the
// image was taken at.
//   - Tracking: the picture was matched in the latest image processed;
//   - Limited: it was found before but is not matched now (covered, out of view, unlit).
// A library picture is added when first found: a scene object under "Trackables" made from
// trackedImagePrefab (an empty object named after the picture without one), with an
// ARTrackedImage added when the template has none. Every later step reports each known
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
#include "platform/xr/CameraImageSource.h"
#include "platform/xr/RuntimeReferenceImageLibrary.h"
#include "platform/xr/XRSubsystem.h"

namespace xr {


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
    struct FrameJob;
    struct Known;
    void StartJob(const CameraFrame& _frame);
    void ApplyJob(FrameJob& _job, ARTrackedImagesChangedEventArgs& _args);
    ARTrackedImage* Add(const XRReferenceImage& _reference, const Pose& _sessionPose);
    std::shared_ptr<FrameJob> pending;
    std::shared_ptr<const vision::GrayImage> previousImage;  // the image the known observations are from
    int64_t lastFrame = 0;
    int jobsSinceDetection = 0;
    int detectionsSinceFinePass = 0;  // the upscaled pass runs when this is a multiple of its interval
    bool holdsCamera = false;
    std::shared_ptr<RuntimeReferenceImageLibrary> referenceLibrary;
    std::shared_ptr<const engine::Template> trackedImagePrefab;
    SubsystemSlot<XRImageTrackingSubsystem> subsystem;
    std::vector<std::unique_ptr<Known>> known;
    uint64_t stepId = 0;
    uint64_t resetHandlerId = 0;
};

} // namespace xr
