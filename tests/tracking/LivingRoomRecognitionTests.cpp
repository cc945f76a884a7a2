// Recognition in the living room, from the camera's pixels only: what the phone is shown
// decides what is found - the board held in front of the poster, the light, the angle, a
// picture swapped or not in the library.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "ImageTrackingWorld.h"
#include "platform/xr/ARSession.h"
#include "platform/xr/ARSessionOrigin.h"
#include "tracking/ImageTrackAlgorithm.h"

namespace {

using namespace TesselModule::Runtime::Cores::ARAlgorithm;
using TesselModule::Runtime::Cores::Commom::ImageLostMode;

constexpr const char* kContent = tessel_test::kExperienceTemplate;

class LivingRoomRecognitionTest : public tessel_test::ImageTrackingWorld {
protected:
    void SetUp() override {
        ImageTrackingWorld::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(xr::XRSimulation::Current().GetWorld().FindOccluder("board"), nullptr);
        parked = xr::XRSimulation::Current().GetWorld().FindOccluder("board")->Pose;
        AimAway();
        StepFrames(2);
        library = PackLibrary({"poster", "flyer"});
        ASSERT_TRUE(library);
        tracker = std::make_unique<ImageTrackAlgorithm>(Rig().SessionOrigin->GetSceneObject(), library,
                                                        ImageLostMode::Hiding, glm::vec3(0.f));
        tracker->SetTrackedImagePrefab(MakeTemplate("Experience", kContent));
        tracker->Initialize();
        ASSERT_TRUE(StepUntilDone(tracker->GetInitialization()));
        ASSERT_FALSE(tracker->GetInitialization().IsFaulted());
    }

    // Library pictures matched in the latest camera image.
    std::set<std::string> Tracked() const {
        std::set<std::string> names;
        for (xr::ARTrackedImage* image : tracker->GetTrackedImageManager()->GetTrackables())
            if (image->GetTrackingState() == xr::TrackingState::Tracking) names.insert(image->GetReferenceImage().name);
        return names;
    }
    xr::ARTrackedImage* Known(const std::string& _name) const {
        for (xr::ARTrackedImage* image : tracker->GetTrackedImageManager()->GetTrackables())
            if (image->GetReferenceImage().name == _name) return image;
        return nullptr;
    }
    // The experience sits on the first picture found.
    engine::SceneObject* Content() const {
        for (xr::ARTrackedImage* image : tracker->GetTrackedImageManager()->GetTrackables())
            if (image->GetTransform()->Find("Model")) return image->GetSceneObject();
        return nullptr;
    }

    // The phone _distance m from the picture's centre, _degrees off its face normal to the side.
    void AimOffAxis(const std::string& _picture, float _degrees, float _distance = 0.8f) {
        const xr::WorldPicture& picture = *xr::XRSimulation::Current().GetWorld().FindPicture(_picture);
        const glm::vec3 normal = picture.Pose.Rotation * glm::vec3(0.f, 1.f, 0.f);
        const glm::vec3 side = picture.Pose.Rotation * glm::vec3(1.f, 0.f, 0.f);
        const float a = glm::radians(_degrees);
        LookFrom(picture.Pose.Position + (normal * std::cos(a) + side * std::sin(a)) * _distance, picture.Pose.Position);
    }
    void MoveBoard(const xr::Pose& _pose) { ASSERT_TRUE(xr::XRSimulation::Current().MoveOccluder("board", _pose)); }
    // The world reloaded with _change made (the phone goes back to the start pose).
    void ChangeWorld(const std::function<void(xr::SimulatedWorld&)>& _change) {
        xr::SimulatedWorld world = xr::XRSimulation::Current().GetWorld();
        _change(world);
        xr::XRSimulation::Current().LoadWorld(std::move(world));
    }

    xr::Pose parked;
    engine::Ref<catalog::ReferenceImageLibrary> library;
    std::unique_ptr<ImageTrackAlgorithm> tracker;
};

// Each row changes what the phone is shown, then frames run until the expected pictures are
// matched (or, when none are, for as long as a device would need to find one).
TEST_F(LivingRoomRecognitionTest, WhatTheCameraSeesDecidesWhatIsFound) {
    const glm::vec3 posterAt = PicturePosition("poster");
    xr::Pose inFront;
    inFront.Position = posterAt + glm::vec3(0.f, 0.f, -0.2f);  // 20 cm out from the wall, facing the room
    struct Row {
        const char* What;
        std::function<void()> Show;
        std::set<std::string> Expected;
        std::optional<bool> ContentShown;
        std::optional<xr::TrackingState> Session;
    };
    const Row rows[] = {
        {"the poster in view", [&] { AimAt("poster"); }, {"poster"}, true, xr::TrackingState::Tracking},
        {"the board moved in front of it", [&] { MoveBoard(inFront); }, {}, false, std::nullopt},
        {"the board moved away", [&] { MoveBoard(parked); }, {"poster"}, true, std::nullopt},
        {"the light turned off",
         [&] {
             ChangeWorld([](xr::SimulatedWorld& _world) { _world.Light = 0.02f; });
             AimAt("poster");
         },
         {}, false, xr::TrackingState::Limited},
        {"the light on again",
         [&] {
             ChangeWorld([](xr::SimulatedWorld& _world) { _world.Light = 1.f; });
             AimAt("poster");
         },
         {"poster"}, true, xr::TrackingState::Tracking},
        {"a picture not in the library", [&] { AimAt("calendar"); }, {}, false, std::nullopt},
        {"the poster 70 degrees off-axis", [&] { AimOffAxis("poster", 70.f); }, {}, false, std::nullopt},
        {"the poster 45 degrees off-axis", [&] { AimOffAxis("poster", 45.f); }, {"poster"}, true, std::nullopt},
        {"the flyer printed with the poster's picture",
         [&] {
             ChangeWorld([](xr::SimulatedWorld& _world) {
                 for (xr::WorldPicture& picture : _world.Pictures)
                     if (picture.Name == "flyer") picture.Texture = _world.FindPicture("poster")->Texture;
             });
             AimAt("flyer");
         },
         {"poster"}, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        row.Show();
        // The session judges an image only every QualityInterval frames: wait for both.
        const auto settled = [&] {
            return Tracked() == row.Expected && (!row.Session || xr::ARSession::GetTrackingState() == *row.Session);
        };
        if (row.Expected.empty()) StepFrames(30);
        else EXPECT_TRUE(StepUntil(settled, 120));
        EXPECT_EQ(Tracked(), row.Expected);
        if (row.ContentShown) {
            ASSERT_NE(Content(), nullptr);
            EXPECT_EQ(Content()->IsActiveSelf(), *row.ContentShown) << "the Hiding mode shows the content only on a matched picture";
        }
        if (row.Session) EXPECT_EQ(xr::ARSession::GetTrackingState(), *row.Session);
    }
    EXPECT_EQ(Known("calendar"), nullptr);
    EXPECT_EQ(Known("flyer"), nullptr) << "the flyer's place showed the poster's picture";
}

// Found from 0.8 m straight on, the pose is within 1 cm per metre and 2 degrees of the truth.
TEST_F(LivingRoomRecognitionTest, TheFoundPoseIsWithinTheGoals) {
    AimAt("poster");
    ASSERT_TRUE(StepUntil([&] { return Tracked() == std::set<std::string>{"poster"}; }, 120));
    StepFrames(2);  // the pose of an image looked at after the phone stopped
    const xr::WorldPicture& truth = *xr::XRSimulation::Current().GetWorld().FindPicture("poster");
    const xr::Pose found = Known("poster")->GetSessionPose();
    EXPECT_LT(glm::length(found.Position - truth.Pose.Position), 0.008f);
    const float degrees = glm::degrees(glm::angle(glm::inverse(truth.Pose.Rotation) * found.Rotation));
    EXPECT_LT(std::min(degrees, 360.f - degrees), 2.f);
}

} // namespace
