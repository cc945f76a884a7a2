// Image tracking in the living room: content on the first picture found, the lost-picture
// behaviours, reports and teardown.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ImageTrackingWorld.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/ImageRecognizeLocal.h"
#include "tracking/ImageTrackAlgorithm.h"

namespace {

using namespace TesselModule::Runtime::Cores::ARAlgorithm;
using TesselModule::Runtime::Cores::Commom::ImageLostMode;

constexpr const char* kContent = tessel_test::kExperienceTemplate;

class ImageTrackAlgorithmTest : public tessel_test::ImageTrackingWorld {
protected:
    void SetUp() override {
        ImageTrackingWorld::SetUp();
        if (HasFatalFailure()) return;
        pictures = WorldPictureNames();
        ASSERT_GE(pictures.size(), 3u) << "the living room should hang three pictures";
        AimAway();
        StepFrames(2);
    }

    // A tracker over all three pictures with the content template, initialised and running.
    void StartTracker(ImageLostMode _mode, glm::vec3 _offset = glm::vec3(0.f)) {
        auto library = PackLibrary(pictures);
        ASSERT_TRUE(library);
        tracker = std::make_unique<ImageTrackAlgorithm>(Rig().SessionOrigin->GetSceneObject(), library, _mode, _offset);
        tracker->OnImageTrackStateChange.Add([this](ImageTrackAlgorithm* _sender, const ImageTrackInfo& _info) {
            EXPECT_EQ(_sender, tracker.get());
            reports.emplace_back(_info.ImageTrackStatesInfo, _info.TrackedImageName);
        });
        tracker->SetTrackedImagePrefab(MakeTemplate("Experience", kContent));
        tracker->Initialize();
        ASSERT_TRUE(StepUntilDone(tracker->GetInitialization()));
        ASSERT_FALSE(tracker->GetInitialization().IsFaulted());
    }

    // The scene object of the found picture _name (null when not found).
    engine::SceneObject* Found(const std::string& _name) const {
        for (xr::ARTrackedImage* image : tracker->GetTrackedImageManager()->GetTrackables())
            if (image->GetReferenceImage().name == _name) return image->GetSceneObject();
        return nullptr;
    }

    engine::SceneObject* FindOnPicture(const std::string& _name) {
        AimAt(_name);
        EXPECT_TRUE(StepUntil([&] { return Found(_name) != nullptr; }, 120)) << _name << " was never found";
        return Found(_name);
    }

    static engine::Transform* Trackables(engine::SceneObject* _image) { return _image->GetTransform()->GetParent(); }

    std::vector<std::string> pictures;
    std::unique_ptr<ImageTrackAlgorithm> tracker;
    std::vector<std::pair<ImageTrackStates, std::string>> reports;
};

// The content goes on the first picture found; pictures found later get empty objects.
TEST_F(ImageTrackAlgorithmTest, ContentAppearsOnFirstFoundPictureOnly) {
    StartTracker(ImageLostMode::Custom);
    const std::string& a = pictures[0];
    const std::string& b = pictures[1];
    const std::string& c = pictures[2];

    engine::SceneObject* onB = FindOnPicture(b);
    ASSERT_NE(onB, nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(ImageTrackStates::Found, b));
    EXPECT_NE(onB->GetTransform()->Find("Model"), nullptr) << "B carries the experience";
    EXPECT_EQ(tracker->GetTrackedImageManager()->GetTrackedImagePrefab(), nullptr) << "the template is cleared";

    engine::SceneObject* onA = FindOnPicture(a);
    engine::SceneObject* onC = FindOnPicture(c);
    ASSERT_NE(onA, nullptr);
    ASSERT_NE(onC, nullptr);
    EXPECT_EQ(onA->GetTransform()->GetChildCount(), 0u);
    EXPECT_EQ(onC->GetTransform()->GetChildCount(), 0u);
    EXPECT_EQ(tracker->GetTrackerContents().size(), 3u);
    EXPECT_EQ(reports[1], std::make_pair(ImageTrackStates::Found, a));
}

// Hiding: losing the picture hides the content, finding it shows it again; the state record
// already names the picture, so neither change is reported.
TEST_F(ImageTrackAlgorithmTest, HidingHidesAndShowsWithoutReports) {
    StartTracker(ImageLostMode::Hiding);
    engine::SceneObject* content = FindOnPicture(pictures[1]);
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->IsActiveSelf());

    AimAway();
    ASSERT_TRUE(StepUntil([&] { return !content->IsActiveSelf(); }, 30)) << "the content stayed visible";
    AimAt(pictures[1]);
    ASSERT_TRUE(StepUntil([&] { return content->IsActiveSelf(); }, 30)) << "the content stayed hidden";
    EXPECT_EQ(reports.size(), 1u) << "only the first detection is reported";
}

// Destroy and Custom leave the content where it was when the picture is lost.
TEST_F(ImageTrackAlgorithmTest, DestroyAndCustomLeaveTheContentInPlace) {
    for (ImageLostMode mode : {ImageLostMode::Destroy, ImageLostMode::Custom}) {
        SCOPED_TRACE(static_cast<int>(mode));
        StartTracker(mode);
        engine::SceneObject* content = FindOnPicture(pictures[1]);
        ASSERT_NE(content, nullptr);
        StepFrames(2);
        const glm::vec3 placed = content->GetTransform()->GetPosition();
        engine::Transform* parent = Trackables(content);

        AimAway();
        StepFrames(30);
        EXPECT_TRUE(content->IsActiveSelf());
        EXPECT_EQ(Trackables(content), parent);
        EXPECT_LT(glm::distance(content->GetTransform()->GetPosition(), placed), 1e-4f);
        EXPECT_EQ(reports.size(), 1u);
        // After the loss another picture still gets through the identity filter and is
        // reported; the content stays on the first.
        ASSERT_NE(FindOnPicture(pictures[0]), nullptr);
        EXPECT_NE(std::find(reports.begin(), reports.end(), std::make_pair(ImageTrackStates::Found, pictures[0])),
                  reports.end());
        EXPECT_LT(glm::distance(content->GetTransform()->GetPosition(), placed), 1e-4f);

        tracker->Dispose();
        tracker.reset();
        reports.clear();
        AimAway();
        StepFrames(1);
    }
}

// OnScreen: the lost content glides in 1 s to the offset under the camera and stays there;
// tracked again, it goes back under Trackables and follows the picture.
TEST_F(ImageTrackAlgorithmTest, OnScreenGlidesToTheCameraAndReturnsToThePicture) {
    const glm::vec3 offset(0.f, -0.1f, 0.6f);
    StartTracker(ImageLostMode::OnScreen, offset);
    engine::SceneObject* content = FindOnPicture(pictures[1]);
    ASSERT_NE(content, nullptr);
    engine::Transform* trackables = Trackables(content);
    engine::Transform* camera = render::Camera::GetMain()->GetTransform();

    AimAway();
    ASSERT_TRUE(StepUntil([&] { return Trackables(content) == camera; }, 10)) << "the content did not move to the camera";
    StepFrames(30);
    const glm::vec3 halfway = content->GetTransform()->GetLocalPosition();
    EXPECT_GT(glm::distance(halfway, offset), 1e-3f) << "the glide takes a second";
    StepFrames(31);
    EXPECT_LT(glm::distance(content->GetTransform()->GetLocalPosition(), offset), 1e-4f);
    StepFrames(30);
    EXPECT_LT(glm::distance(content->GetTransform()->GetLocalPosition(), offset), 1e-4f) << "it stays in front of the camera";

    AimAt(pictures[1]);
    ASSERT_TRUE(StepUntil([&] { return Trackables(content) == trackables; }, 10)) << "the content stayed on screen";
    // Posed from the camera's pixels: within 1 cm.
    StepFrames(3);
    EXPECT_LT(glm::distance(content->GetTransform()->GetPosition(), PicturePosition(pictures[1])), 0.01f)
        << "back on the picture";
    AimAt(pictures[1], 0.6f);  // the picture does not move; the content stays on it from another place
    StepFrames(3);
    EXPECT_LT(glm::distance(content->GetTransform()->GetPosition(), PicturePosition(pictures[1])), 0.01f);
    EXPECT_EQ(reports.size(), 1u);
}

// Pause stops the subsystem: nothing is found until Resume.
TEST_F(ImageTrackAlgorithmTest, PauseStopsFindingUntilResume) {
    StartTracker(ImageLostMode::Custom);
    tracker->PauseAlgorithm();
    AimAt(pictures[1]);
    StepFrames(20);
    EXPECT_TRUE(reports.empty());
    tracker->ResumeAlgorithm();
    EXPECT_NE(FindOnPicture(pictures[1]), nullptr);
    EXPECT_EQ(reports.size(), 1u);
}

// Dispose destroys what every found picture made and the tracker's manager.
TEST_F(ImageTrackAlgorithmTest, DisposeDestroysEveryFoundPictureAndTheManager) {
    StartTracker(ImageLostMode::Hiding);
    std::vector<engine::Ref<engine::SceneObject>> made{FindOnPicture(pictures[1]), FindOnPicture(pictures[0])};
    ASSERT_TRUE(made[0] && made[1]);
    engine::SceneObject* origin = Rig().SessionOrigin->GetSceneObject();
    const size_t managers = origin->GetComponents<xr::ARTrackedImageManager>().size();

    tracker->Dispose();
    StepFrames(1);
    EXPECT_FALSE(made[0]);
    EXPECT_FALSE(made[1]);
    EXPECT_TRUE(tracker->GetTrackerContents().empty());
    EXPECT_EQ(tracker->GetTrackedImageManager(), nullptr);
    EXPECT_EQ(origin->GetComponents<xr::ARTrackedImageManager>().size(), managers - 1);
}

// No library, or one without a picture: nothing could ever be shown, so the tracker tears
// itself down and the set-up fails at the template.
TEST_F(ImageTrackAlgorithmTest, MissingOrEmptyLibraryTearsTheTrackerDown) {
    const struct {
        const char* Case;
        engine::Ref<catalog::ReferenceImageLibrary> Library;
    } cases[] = {{"missing", {}}, {"empty", PackLibrary({})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        log.Clear();
        ImageTrackAlgorithm broken(Rig().SessionOrigin->GetSceneObject(), c.Library, ImageLostMode::Hiding, glm::vec3(0.f));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Reference Image Library is Empty!"));
        EXPECT_EQ(broken.GetTrackedImageManager(), nullptr);
        EXPECT_EQ(Rig().SessionOrigin->GetSceneObject()->GetComponent<xr::ARTrackedImageManager>(), nullptr);
        EXPECT_THROW(broken.SetTrackedImagePrefab(MakeTemplate("Experience", kContent)), engine::NullReferenceError);
    }
}

} // namespace

namespace {

// Devices without image tracking, or whose library cannot take pictures at run time: both
// picture algorithms start without error but never find anything.
TEST_F(ImageTrackAlgorithmTest, DevicesThatCannotTrackPicturesFindNothing) {
    struct Case {
        const char* capability;
        const char* trackerError;     // empty: no error expected
        const char* recognizerError;
    };
    const Case cases[] = {
        {"imageTracking", "Your device was no supported this algorithm", "Your device is not supported this algorithm"},
        {"mutableReferenceLibrary", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capability);
        device::DeviceProfile profile;  // the fixture's phone with one capability less
        profile.Capabilities[c.capability] = false;
        ReplacePhone(profile);
        log.Clear();
        AimAway();
        StepFrames(1);

        auto library = PackLibrary(pictures);
        ASSERT_TRUE(library);
        ImageTrackAlgorithm tracker(Rig().SessionOrigin->GetSceneObject(), library, ImageLostMode::Hiding, glm::vec3(0.f));
        tracker.Initialize();
        ImageRecognizeLocal recognizer(Rig().SessionOrigin.Get(), library);
        int reported = 0;
        recognizer.OnFoundMarker = [&](std::string) { ++reported; };
        recognizer.Initialize();
        ASSERT_TRUE(StepUntil([&] { return tracker.GetInitialization().IsDone() && recognizer.GetInitialization().IsDone(); }));

        for (const char* error : {c.trackerError, c.recognizerError})
            if (*error) {
                EXPECT_TRUE(log.Contains(engine::LogLevel::Error, error)) << error;
            }
        if (!*c.trackerError) {
            EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
        }
        AimAt(pictures[1]);
        StepFrames(20);
        EXPECT_TRUE(tracker.GetTrackedImageManager()->GetTrackables().empty());
        EXPECT_EQ(reported, 0);
        recognizer.Dispose();
        tracker.Dispose();
        StepFrames(1);
    }
}

} // namespace

namespace {

using TesselModule::Runtime::Cores::Commom::ARProperty;
using TesselModule::Runtime::Cores::Commom::TrackerType;

// Through the factory, after a world-tracking experience was released (which switches the
// pose driver off): the camera follows the phone again, and the release removes the content
// and gives back the picture library.
TEST_F(ImageTrackAlgorithmTest, TheFactoryRunsImageTrackingAfterWorldTrackingAndReleasesItsContent) {
    ASSERT_TRUE(PackLibrary(pictures, {}, "ReferenceImageLibrary"));
    for (auto& load : libraryLoads) load.Release();  // only the factory's own load is left
    libraryLoads.clear();
    ARAlgorithmFactory& factory = ARAlgorithmFactory::GetAlgorithmFactory();
    ARProperty world;
    world.TrackerType = TrackerType::Freeplaceslam;
    engine::Task<> first = factory.InitializeARAlgorithmByARProperty(world, MakeTemplate("World", kContent));
    ASSERT_TRUE(StepUntilDone(first));
    factory.Dispose();
    ASSERT_FALSE(Rig().TrackedPoseDriver->IsEnabled());

    ARProperty images;
    images.TrackerType = TrackerType::ImageTracking;
    engine::Task<> second = factory.InitializeARAlgorithmByARProperty(images, MakeTemplate("Experience", kContent));
    ASSERT_TRUE(StepUntilDone(second));
    ASSERT_FALSE(second.IsFaulted());
    EXPECT_TRUE(Rig().TrackedPoseDriver->IsEnabled());
    EXPECT_EQ(Rig().TrackedPoseDriver->GetTrackingType(), xr::TrackingType::RotationAndPosition);

    ImageTrackAlgorithm* tracker = factory.imageTrackAlgorithm()->GetAlgorithm();
    const engine::Ref<catalog::ReferenceImageLibrary> library(tracker->GetReferenceImageLibrary());
    ASSERT_TRUE(library);
    AimAt(pictures[1]);
    ASSERT_TRUE(StepUntil([&] { return !tracker->GetTrackerContents().empty(); }, 120));
    const glm::vec3 device = xr::XRSimulation::Current().GetDevicePose().Position;
    EXPECT_LT(glm::distance(Rig().Camera->GetTransform()->GetPosition(),
                            Rig().SessionOrigin->SessionToWorld({device, {}}).Position), 1e-4f);
    engine::Ref<engine::SceneObject> content = tracker->GetTrackerContents().front();

    factory.Dispose();
    StepFrames(1);
    EXPECT_FALSE(content);
    EXPECT_TRUE(tracker->GetTrackerContents().empty());
    EXPECT_FALSE(library) << "the release keeps the experience's picture library loaded";
}

// A release ends the experience, not the factory's image tracking: support is still known,
// the next image-tracking experience finds its picture, and a world-tracking one sets up.
TEST_F(ImageTrackAlgorithmTest, ReleasedImageTrackingLeavesTheFactoryReadyForAnyMode) {
    ASSERT_TRUE(PackLibrary(pictures, {}, "ReferenceImageLibrary"));
    ARAlgorithmFactory& factory = ARAlgorithmFactory::GetAlgorithmFactory();
    engine::SceneObject* origin = Rig().SessionOrigin->GetSceneObject();
    ARProperty images;
    images.TrackerType = TrackerType::ImageTracking;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("image tracking, round " + std::to_string(round));
        AimAway();
        engine::Task<> setUp = factory.InitializeARAlgorithmByARProperty(images, MakeTemplate("Experience", kContent));
        ASSERT_TRUE(StepUntilDone(setUp));
        ASSERT_FALSE(setUp.IsFaulted());
        ImageTrackAlgorithm* tracker = factory.imageTrackAlgorithm()->GetAlgorithm();
        AimAt(pictures[1]);
        ASSERT_TRUE(StepUntil([&] { return !tracker->GetTrackerContents().empty(); }, 120)) << "the picture was not found";
        factory.Dispose();
        StepFrames(1);
        EXPECT_TRUE(factory.IsSupportedImageTrack());
        EXPECT_EQ(origin->GetComponents<xr::ARTrackedImageManager>().size(), 1u) << "one manager per tracker, not per run";
    }
    ARProperty world;
    world.TrackerType = TrackerType::Freeplaceslam;
    engine::Task<> setUp = factory.InitializeARAlgorithmByARProperty(world, MakeTemplate("World", kContent));
    ASSERT_TRUE(StepUntilDone(setUp));
    EXPECT_FALSE(setUp.IsFaulted());
    EXPECT_NE(factory.GetPlacement(), nullptr);
    EXPECT_TRUE(factory.IsSupportedImageTrack());
}

// An empty picture library in the package fails the experience's set-up.
TEST_F(ImageTrackAlgorithmTest, EmptyPackageLibraryFailsTheSetUp) {
    ASSERT_TRUE(PackLibrary({}, {}, "ReferenceImageLibrary"));
    ARProperty images;
    images.TrackerType = TrackerType::ImageTracking;
    engine::Task<> setUp =
        ARAlgorithmFactory::GetAlgorithmFactory().InitializeARAlgorithmByARProperty(images, MakeTemplate("Experience", kContent));
    ASSERT_TRUE(StepUntilDone(setUp));
    EXPECT_TRUE(setUp.IsFaulted());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Reference Image Library is Empty!"));
    EXPECT_THROW(setUp.Get(), engine::NullReferenceError);
}

} // namespace
