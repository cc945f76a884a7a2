// Image tracking: when pictures are added, their tracking states, following, reports, removal.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <glm/gtx/quaternion.hpp>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Template.h"
#include "platform/engine/Transform.h"
#include "platform/xr/ARSession.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/ARTrackedImageManager.h"
#include "platform/xr/XRSimulation.h"
#include "support/SyntheticPictureView.h"
#include "support/XRCameraTestSupport.h"

namespace {

using tessel_test::XRCameraTest;
using xr::TrackingState;

struct Report {
    std::vector<engine::Ref<xr::ARTrackedImage>> Added, Updated, Removed;
    std::vector<TrackingState> UpdatedStates;
    bool RemovedAliveDuringEvent = true;
};

class ARTrackedImageManagerTest : public XRCameraTest {
protected:
    void SetUp() override {
        MakePhone();
        poster = LoadSamplePicture("poster");
        flyer = LoadSamplePicture("flyer");
        ASSERT_TRUE(poster && flyer);
        // The poster straight ahead at 1 m, the flyer 1.5 m to the right of it (out of view).
        xr::SimulatedWorld world;
        world.Pictures.push_back(UprightPicture("poster", poster, 0.4f, {0.f, 0.f, 1.f}));
        world.Pictures.push_back(UprightPicture("flyer", flyer, 0.2f, {1.5f, 0.f, 1.f}));
        Simulation().LoadWorld(std::move(world));
        Simulation().SetDevicePose(LookingFrom({0.f, 0.f, 0.f}));

        originObject = engine::SceneObject::Create("AR Session Origin");
        origin = originObject->AddComponent<xr::ARSessionOrigin>();
        manager = originObject->AddComponent<xr::ARTrackedImageManager>();
        manager->trackedImagesChanged += engine::Delegate<void(const xr::ARTrackedImagesChangedEventArgs&)>(
            [this](const xr::ARTrackedImagesChangedEventArgs& _args) { Record(_args); });
    }

    static xr::XRSimulation& Simulation() { return xr::XRSimulation::Current(); }

    // A library holding the given sample pictures (mutable: the default phone has it).
    std::shared_ptr<xr::RuntimeReferenceImageLibrary> Library(std::vector<std::string> _names) {
        std::shared_ptr<xr::RuntimeReferenceImageLibrary> library = manager->CreateRuntimeLibrary();
        auto* editable = dynamic_cast<xr::MutableRuntimeReferenceImageLibrary*>(library.get());
        EXPECT_NE(editable, nullptr);
        if (!editable) return library;
        for (const std::string& name : _names) {
            xr::AddReferenceImageJob job = editable->ScheduleAddImageJob(name == "poster" ? *poster : *flyer, name, 0.4f);
            StepUntil([&] { return job.IsCompleted(); });
            EXPECT_EQ(job.GetStatus(), xr::AddReferenceImageJobStatus::Success);
        }
        return library;
    }

    void Record(const xr::ARTrackedImagesChangedEventArgs& _args) {
        Report report;
        for (auto* image : _args.added) report.Added.emplace_back(image);
        for (auto* image : _args.updated) {
            report.Updated.emplace_back(image);
            report.UpdatedStates.push_back(image->GetTrackingState());
        }
        for (auto* image : _args.removed) {
            report.Removed.emplace_back(image);
            report.RemovedAliveDuringEvent = report.RemovedAliveDuringEvent && image->GetSceneObject() &&
                                             !image->GetSceneObject()->IsDestroyed();
        }
        reports.push_back(std::move(report));
    }

    // Steps one frame; the report of that frame, if any.
    std::optional<Report> StepReport() {
        reports.clear();
        engine.Step();
        if (reports.empty()) return std::nullopt;
        EXPECT_EQ(reports.size(), 1u);
        return reports.front();
    }

    // A picture is found from the camera image: the image drawn in one frame is looked at on a
    // worker from the next step and the result applied at the step after, so a device needs a
    // few frames. Steps up to _frames frames; the report that adds a picture, if any.
    std::optional<Report> StepUntilAdded(int _frames = 5) {
        for (int i = 0; i < _frames; ++i)
            if (auto report = StepReport(); report && !report->Added.empty()) return report;
        return std::nullopt;
    }
    void StepFrames(int _frames) {
        for (int i = 0; i < _frames; ++i) engine.Step();
    }

    // The poster tracked at full, with an empty template-less object.
    xr::ARTrackedImage* TrackPoster() {
        manager->SetReferenceLibrary(Library({"poster"}));
        auto report = StepUntilAdded();
        EXPECT_TRUE(report && report->Added.size() == 1);
        return report && !report->Added.empty() ? report->Added.front().Get() : nullptr;
    }

    std::shared_ptr<render::Texture> poster, flyer;
    engine::SceneObject* originObject = nullptr;
    xr::ARSessionOrigin* origin = nullptr;
    xr::ARTrackedImageManager* manager = nullptr;
    std::vector<Report> reports;
};

TEST_F(ARTrackedImageManagerTest, AddsARecognisedPictureOnceAsTheTemplatesInstanceUnderTrackables) {
    originObject->GetTransform()->SetPositionAndRotation({2.f, 0.f, 0.f}, glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));
    auto parsed = engine::Template::Parse("Content", R"({"format": "tessel-template", "version": 1,
        "root": {"name": "Content", "children": [{"name": "Model"}]}})");
    ASSERT_TRUE(parsed) << parsed.Error();
    manager->SetTrackedImagePrefab(parsed.Value());
    // Both pictures are in the library; only the poster is in view.
    manager->SetReferenceLibrary(Library({"poster", "flyer"}));

    auto first = StepUntilAdded();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Added.size(), 1u);
    EXPECT_TRUE(first->Updated.empty());
    xr::ARTrackedImage* image = first->Added.front().Get();
    ASSERT_NE(image, nullptr);
    engine::SceneObject* object = image->GetSceneObject();
    EXPECT_EQ(object->GetName(), "Content");
    EXPECT_NE(object->GetTransform()->Find("Model"), nullptr);
    EXPECT_EQ(object->GetTransform()->GetParent(), origin->TrackablesParent.Get());
    EXPECT_EQ(image->GetReferenceImage().name, "poster");
    EXPECT_EQ(image->GetSize(), glm::vec2(0.4f, 0.4f));
    EXPECT_EQ(image->GetTrackingState(), TrackingState::Tracking);
    EXPECT_TRUE(image->GetTrackableId().IsValid());
    // Found from the pixels: within 1 cm and 2 degrees of where the world has it.
    const xr::Pose expected = origin->SessionToWorld(Simulation().GetWorld().FindPicture("poster")->Pose);
    EXPECT_LT(glm::distance(object->GetTransform()->GetPosition(), expected.Position), 0.01f);
    EXPECT_GT(std::abs(glm::dot(object->GetTransform()->GetRotation(), expected.Rotation)), 0.99985f);

    for (int i = 0; i < 3; ++i) {
        auto later = StepReport();
        ASSERT_TRUE(later) << "every step reports the known pictures";
        EXPECT_TRUE(later->Added.empty());
        ASSERT_EQ(later->Updated.size(), 1u);
        EXPECT_EQ(later->Updated.front().Get(), image);
    }
    EXPECT_EQ(manager->GetTrackables(), std::vector<xr::ARTrackedImage*>{image});

    // The flyer comes into view later: a second object, the poster's id unchanged.
    const xr::TrackableId posterId = image->GetTrackableId();
    Simulation().SetDevicePose(LookingFrom({1.5f, 0.f, 0.3f}));
    auto flyerSeen = StepUntilAdded();
    ASSERT_TRUE(flyerSeen);
    ASSERT_EQ(flyerSeen->Added.size(), 1u);
    EXPECT_EQ(flyerSeen->Added.front()->GetReferenceImage().name, "flyer");
    EXPECT_NE(flyerSeen->Added.front()->GetTrackableId(), posterId);
    EXPECT_EQ(image->GetTrackableId(), posterId);
}

TEST_F(ARTrackedImageManagerTest, WithoutATemplateTheObjectIsNamedAfterThePictureAndUnknownPicturesAreIgnored) {
    manager->SetReferenceLibrary(Library({"flyer"}));
    EXPECT_FALSE(StepUntilAdded()) << "the poster in view is not in the library";
    Simulation().SetDevicePose(LookingFrom({1.5f, 0.f, 0.3f}));
    auto report = StepUntilAdded();
    ASSERT_TRUE(report);
    ASSERT_EQ(report->Added.size(), 1u);
    EXPECT_EQ(report->Added.front()->GetSceneObject()->GetName(), "flyer");
}

TEST_F(ARTrackedImageManagerTest, TrackingStateFollowsWhatTheCameraImageShows) {
    struct Case {
        const char* Name;
        xr::Pose Device;
        TrackingState Expected;
    };
    // The poster is at (0, 0, 1) facing -Z. Once found it is Tracking while the image matches
    // it and Limited when it does not (a found picture never goes back to None). Each view is
    // held for a few frames: the state is that of the last image looked at.
    const Case cases[] = {
        {"straight on", LookingFrom({0.f, 0.f, 0.f}), TrackingState::Tracking},
        {"45 degrees aside", LookingFrom({-0.7071f, 0.f, 1.f - 0.7071f}, 45.f), TrackingState::Tracking},
        {"70 degrees aside", LookingFrom({-0.9397f, 0.f, 1.f - 0.342f}, 70.f), TrackingState::Limited},
        {"back straight on", LookingFrom({0.f, 0.f, 0.f}), TrackingState::Tracking},
        {"small at 4 m", LookingFrom({0.f, 0.f, -3.f}), TrackingState::Limited},
        {"turned away", LookingFrom({0.f, 0.f, 0.f}, 180.f), TrackingState::Limited},
        {"from behind", LookingFrom({0.f, 0.f, 2.f}, 180.f), TrackingState::Limited},
    };
    xr::ARTrackedImage* image = TrackPoster();
    ASSERT_NE(image, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Simulation().SetDevicePose(c.Device);
        StepFrames(3);
        auto report = StepReport();
        ASSERT_TRUE(report);
        ASSERT_EQ(report->Updated.size(), 1u);
        EXPECT_EQ(report->UpdatedStates.front(), c.Expected);
        EXPECT_EQ(image->GetTrackingState(), c.Expected);
    }
}

TEST_F(ARTrackedImageManagerTest, TheLightTurnedOffHidesThePictureFromTheCamera) {
    auto setLight = [&](float _light) {
        xr::SimulatedWorld world = Simulation().GetWorld();
        world.Light = _light;
        Simulation().LoadWorld(std::move(world));
    };
    setLight(0.02f);
    manager->SetReferenceLibrary(Library({"poster"}));
    EXPECT_FALSE(StepUntilAdded()) << "the poster in view of a dark room is not found";
    setLight(1.f);
    xr::ARTrackedImage* image = StepUntilAdded() ? manager->GetTrackables().front() : nullptr;
    ASSERT_NE(image, nullptr);
    setLight(0.02f);
    StepFrames(3);
    EXPECT_EQ(image->GetTrackingState(), TrackingState::Limited);
    setLight(1.f);
    StepFrames(3);
    EXPECT_EQ(image->GetTrackingState(), TrackingState::Tracking);
}

TEST_F(ARTrackedImageManagerTest, APictureFirstSeenAtLimitedTrackingIsNotAddedYet) {
    Simulation().SetDevicePose(LookingFrom({-0.9397f, 0.f, 1.f - 0.342f}, 70.f));
    manager->SetReferenceLibrary(Library({"poster"}));
    EXPECT_FALSE(StepUntilAdded()) << "70 degrees off-axis is too oblique to recognise";
    Simulation().SetDevicePose(LookingFrom({0.f, 0.f, 0.f}));
    auto report = StepUntilAdded();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Added.size(), 1u);
}

TEST_F(ARTrackedImageManagerTest, FollowsThePictureOnlyWhileItsComponentIsEnabledAndTrackingIsFull) {
    originObject->GetTransform()->SetPosition({0.f, 1.f, 0.f});
    xr::ARTrackedImage* image = TrackPoster();
    ASSERT_NE(image, nullptr);
    engine::Transform* transform = image->GetSceneObject()->GetTransform();
    // The poster moves in the world (same picture, another place); the object follows.
    auto movePoster = [&](glm::vec3 _position) {
        xr::SimulatedWorld world = Simulation().GetWorld();
        world.Pictures[0].Pose.Position = _position;
        Simulation().LoadWorld(std::move(world));
    };
    // Poses come from the pixels: within 1 cm. A moved picture is followed within a few frames.
    auto expectAt = [&](glm::vec3 _session) {
        EXPECT_LT(glm::distance(transform->GetPosition(), _session + glm::vec3(0.f, 1.f, 0.f)), 0.01f);
    };
    movePoster({0.1f, 0.f, 1.f});
    StepFrames(3);
    StepReport();
    expectAt({0.1f, 0.f, 1.f});

    image->SetEnabled(false);
    movePoster({-0.1f, 0.f, 1.f});
    StepFrames(3);
    auto report = StepReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Updated.size(), 1u) << "a disabled image is still reported";
    EXPECT_LT(glm::distance(image->GetSessionPose().Position, glm::vec3(-0.1f, 0.f, 1.f)), 0.01f);
    expectAt({0.1f, 0.f, 1.f});

    // Enabled again but only limited: it stays where it was; at full tracking it follows.
    movePoster({0.f, 0.f, 1.f});
    Simulation().SetDevicePose(LookingFrom({-0.9397f, 0.f, 1.f - 0.342f}, 70.f));
    StepFrames(3);
    image->SetEnabled(true);
    StepReport();
    expectAt({0.1f, 0.f, 1.f});
    Simulation().SetDevicePose(LookingFrom({0.f, 0.f, 0.f}));
    StepFrames(3);
    StepReport();
    expectAt({0.f, 0.f, 1.f});
}

TEST_F(ARTrackedImageManagerTest, NoReportsWhileDisabledOrStoppedAndReportsAgainAfterwards) {
    ASSERT_NE(TrackPoster(), nullptr);
    manager->SetEnabled(false);
    EXPECT_FALSE(manager->GetSubsystem()->IsRunning());
    EXPECT_FALSE(StepReport());
    // Enabled again, the picture is Limited until a new camera image matches it.
    manager->SetEnabled(true);
    auto resumed = StepReport();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->Updated.size(), 1u);
    EXPECT_EQ(resumed->UpdatedStates.front(), TrackingState::Limited);
    StepFrames(2);
    auto matched = StepReport();
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->UpdatedStates.front(), TrackingState::Tracking);

    manager->GetSubsystem()->Stop();
    EXPECT_FALSE(StepReport());
    manager->GetSubsystem()->Start();
    EXPECT_TRUE(StepReport());

    manager->GetSubsystem()->Destroy();
    EXPECT_EQ(manager->GetSubsystem(), nullptr);
    EXPECT_FALSE(StepReport());
}

// A stopped session lets no picture be found or reported, though the manager runs.
TEST_F(ARTrackedImageManagerTest, NothingIsFoundOrReportedWhileTheSessionIsStopped) {
    SKIP_WITHOUT_GPU();
    xr::ARSession* session = engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    session->SetEnabled(false);
    manager->SetReferenceLibrary(Library({"poster"}));
    EXPECT_FALSE(StepUntilAdded(20)) << "the poster in view of a stopped session";
    EXPECT_TRUE(manager->GetTrackables().empty());
    session->SetEnabled(true);
    EXPECT_TRUE(StepUntilAdded(8)) << "found once the session runs";
    session->SetEnabled(false);
    EXPECT_FALSE(StepReport()) << "a known picture is not reported either";
}

TEST_F(ARTrackedImageManagerTest, ReplacingTheLibraryRemovesKnownPicturesAfterTheEvent) {
    xr::ARTrackedImage* image = TrackPoster();
    ASSERT_NE(image, nullptr);
    engine::Ref<engine::SceneObject> object(image->GetSceneObject());
    auto replacement = Library({"poster"});  // another library, same picture
    reports.clear();
    manager->SetReferenceLibrary(replacement);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports.front().Removed.size(), 1u);
    EXPECT_TRUE(reports.front().RemovedAliveDuringEvent);
    EXPECT_TRUE(manager->GetTrackables().empty());
    const xr::TrackableId oldId = image->GetTrackableId();
    auto again = StepUntilAdded();  // found anew, as a new trackable; the old object is gone
    EXPECT_FALSE(object);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->Added.size(), 1u);
    EXPECT_NE(again->Added.front()->GetTrackableId(), oldId);

    reports.clear();
    manager->SetReferenceLibrary(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().Removed.size(), 1u);
    EXPECT_FALSE(StepReport()) << "no library: nothing is tracked";
}

TEST_F(ARTrackedImageManagerTest, APictureWhoseTrackableWasDestroyedIsFoundAnew) {
    xr::ARTrackedImage* image = TrackPoster();
    ASSERT_NE(image, nullptr);
    const xr::TrackableId first = image->GetTrackableId();
    engine::DestroyImmediate(image->GetSceneObject());
    auto report = StepUntilAdded();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->Updated.empty());
    ASSERT_EQ(report->Added.size(), 1u);
    EXPECT_NE(report->Added.front()->GetTrackableId(), first);
    EXPECT_EQ(manager->GetTrackables().size(), 1u);
}

// Camera images handed in by the test: a new one every engine frame, the image given by _image.
class ScriptedCameraSource final : public xr::CameraImageSource {
public:
    explicit ScriptedCameraSource(std::function<vision::GrayImage(int64_t)> _image) : image(std::move(_image)) {}
    void Acquire() override {}
    void Release() override {}
    std::optional<xr::CameraFrame> TakeLatest(int64_t _after) override {
        const int64_t frame = engine::Engine::Current().GetClock().FrameCount();
        if (frame <= _after) return std::nullopt;
        auto gray = std::make_shared<vision::GrayImage>(image(frame));
        const auto camera = vision::CameraIntrinsics::FromVerticalFieldOfView(60.0, gray->Width, gray->Height);
        return xr::CameraFrame{frame, std::move(gray), camera, xr::Pose{}};
    }

private:
    std::function<vision::GrayImage(int64_t)> image;
};

// Ends the test program when a scope takes longer than _seconds (a step waiting forever).
class Watchdog {
public:
    Watchdog(double _seconds, const char* _what) : thread([this, _seconds, _what] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::duration<double>(_seconds), [this] { return finished; })) {
            std::fprintf(stderr, "hung: %s\n", _what);
            std::_Exit(1);
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// A camera image the vision code cannot work on (one row: too small for its keypoint pyramid)
// must not stop image tracking: the error is logged and the next usable image is looked at.
TEST_F(ARTrackedImageManagerTest, AnImageTheVisionCodeRefusesIsLoggedAndTrackingGoesOn) {
    const vision::GrayImage posterGray = tessel_test::SamplePictureGray(TESSEL_SOURCE_DIR_FOR_TESTS, "poster");
    ASSERT_FALSE(posterGray.IsEmpty());
    manager->SetEnabled(false);  // the source is replaced before anything holds it
    int64_t firstUsable = 0;
    Simulation().SetCameraSource(std::make_unique<ScriptedCameraSource>([&](int64_t _frame) {
        if (firstUsable == 0 || _frame < firstUsable) return vision::GrayImage{640, 1, std::vector<uint8_t>(640, 128)};
        return tessel_test::RenderView(posterGray, 0.4, tessel_test::OffAxisPose(1.0, 0.0));
    }));
    manager->SetEnabled(true);
    manager->SetReferenceLibrary(Library({"poster"}));
    engine::LogCapture log;
    {
        Watchdog watchdog(30.0, "image tracking waits for a camera image's job that failed");
        StepFrames(4);
        EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "xr: image tracking failed on a camera image: "));
        EXPECT_TRUE(manager->GetTrackables().empty());
        firstUsable = engine.GetClock().FrameCount() + 1;
        EXPECT_TRUE(StepUntilAdded()) << "the poster in the next usable image";
    }
    manager->SetEnabled(false);
    Simulation().SetCameraSource(nullptr);
}

TEST_F(ARTrackedImageManagerTest, NoSubsystemWithoutImageTracking) {
    MakePhone({{"imageTracking", false}});
    auto* other = engine::SceneObject::Create("Other origin")->AddComponent<xr::ARTrackedImageManager>();
    EXPECT_EQ(other->GetSubsystem(), nullptr);
    bool reported = false;
    other->trackedImagesChanged += engine::Delegate<void(const xr::ARTrackedImagesChangedEventArgs&)>(
        [&](const xr::ARTrackedImagesChangedEventArgs&) { reported = true; });
    other->SetReferenceLibrary(Library({}));
    engine.StepFrames(3);
    EXPECT_FALSE(reported);
}

} // namespace
