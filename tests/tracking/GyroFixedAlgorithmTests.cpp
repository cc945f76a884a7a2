// The gyro and fixed modes: where content at the world origin shows on screen as the phone
// turns and moves, and what each Dispose leaves the pose driver as.
#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "tracking/FixedAlgorithm.h"
#include "tracking/GyroAlgorithm.h"
#include "tracking/TrackingTestSupport.h"
#include "tracking/support/TrackingWorld.h"

namespace tessel_test {
namespace {

// Sets up one mode through the factory, then moves the simulated phone and projects the content
// through the rig camera. The content sits at the world origin in both modes, so a change of its
// screen position shows how the camera follows the phone. Screen positions are compared rather
// than camera poses, since that is what the user sees.
class GyroFixedTest : public TrackingWorldTest {
protected:
    // The phone 2 m behind the origin, looking at it, then the experience set up.
    void SetUpMode(TrackerType _mode) {
        // The phone has to be in place before the mode starts, and the frames let the pose reach
        // the rig.
        PointPhone(start, {0.f, 0.f, 0.f});
        StepFrames(2);
        auto task = GetFactory().InitializeARAlgorithmByARProperty(Experience(_mode), MakeTemplate("Content", kContentTemplate));
        ASSERT_TRUE(StepUntilDone(task));
        ASSERT_FALSE(task.IsFaulted());
        // A test may set up two modes in turn. Without the reset, the content of the first could
        // satisfy the check below.
        content = nullptr;
        for (auto* transform : engine::SceneObject::FindObjectsOfType<engine::Transform>())
            if (transform->GetSceneObject()->GetName().rfind("Content", 0) == 0) content = transform->GetSceneObject();
        ASSERT_TRUE(content) << "no content instance";
    }
    // Where the content shows through the rig camera after the phone took _position and _euler.
    glm::vec3 SeenFrom(const glm::vec3& _position, const glm::vec3& _euler) {
        PointPhone(_position, _euler);
        StepFrames(2);
        // x and y are pixels, while z is the depth in front of the camera in metres, which is why
        // ExpectSameSpot gives them different tolerances.
        return Rig().Camera->WorldToScreenPoint(content->GetTransform()->GetPosition());
    }
    static void ExpectSameSpot(const glm::vec3& _a, const glm::vec3& _b) {
        EXPECT_NEAR(_a.x, _b.x, 0.5f);
        EXPECT_NEAR(_a.y, _b.y, 0.5f);
        EXPECT_NEAR(_a.z, _b.z, 1e-3f);
    }

    const glm::vec3 start{0.f, 0.f, -2.f};
    engine::Ref<engine::SceneObject> content;
};

TEST_F(GyroFixedTest, GyroTurnsTheViewAroundTheOriginButIgnoresMoves) {
    SetUpMode(TrackerType::Gyro);
    EXPECT_EQ(content->GetTransform()->GetPosition(), glm::vec3(0.f));
    // Without a parent the content stays in the world while the camera turns.
    EXPECT_EQ(content->GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(Rig().TrackedPoseDriver->GetTrackingType(), xr::TrackingType::RotationOnly);

    const glm::vec3 ahead = SeenFrom(start, {0.f, 0.f, 0.f});
    // The camera looks straight at the origin from 2 m away, so the content appears at half the
    // width and at depth 2.
    EXPECT_NEAR(ahead.x, Rig().Camera->GetTargetWidth() / 2.f, 0.5f);
    EXPECT_NEAR(ahead.z, 2.f, 1e-3f);
    // Turning right moves the content left on screen.
    const glm::vec3 turned = SeenFrom(start, {0.f, 15.f, 0.f});
    EXPECT_LT(turned.x, ahead.x - 50.f);
    // Moving sideways and up changes nothing.
    ExpectSameSpot(SeenFrom(start + glm::vec3(0.7f, 0.3f, 0.f), {0.f, 0.f, 0.f}), ahead);
}

TEST_F(GyroFixedTest, FixedKeepsTheContentStillOnScreen) {
    SetUpMode(TrackerType::Fixed);
    engine::SceneObject* attach = engine::SceneObject::Find("[AR Camera] Attach");
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(content->GetTransform()->GetParent(), attach->GetTransform());
    EXPECT_NEAR(glm::length(content->GetTransform()->GetPosition()), 0.f, 1e-4f);
    // With the driver off the phone's pose no longer moves the camera, and the content hangs below
    // the camera's attach object. Together they keep it still on screen.
    EXPECT_FALSE(Rig().TrackedPoseDriver->IsEnabled());

    const glm::vec3 ahead = SeenFrom(start, {0.f, 0.f, 0.f});
    // Turns about all three axes at once; the next check moves the phone without turning it.
    ExpectSameSpot(SeenFrom(start, {10.f, 40.f, 5.f}), ahead);
    ExpectSameSpot(SeenFrom(start + glm::vec3(1.f, 0.5f, 0.5f), {0.f, 0.f, 0.f}), ahead);
}

TEST_F(GyroFixedTest, EachDisposeLeavesThePoseDriverAsItsModeSays) {
    SetUpMode(TrackerType::Fixed);
    // Disposing the factory and disposing the algorithm are separate steps: the driver stays off
    // and position-only until the algorithm's own Dispose restores it.
    GetFactory().Dispose();  // the release leaves the fixed configuration in place
    EXPECT_FALSE(Rig().TrackedPoseDriver->IsEnabled());
    EXPECT_EQ(Rig().TrackedPoseDriver->GetTrackingType(), xr::TrackingType::PositionOnly);
    GetFactory().fixedAlgorithm()->Dispose();
    EXPECT_TRUE(Rig().TrackedPoseDriver->IsEnabled());
    EXPECT_EQ(Rig().TrackedPoseDriver->GetTrackingType(), xr::TrackingType::RotationAndPosition);
    EXPECT_EQ(GetFactory().fixedAlgorithm()->GetAlgorithm()->GetFixedPoint(), nullptr);

    SetUpMode(TrackerType::Gyro);
    // Checked before the Dispose, so that the disabled origin afterwards is known to be its doing.
    EXPECT_TRUE(Rig().SessionOrigin->IsEnabled());
    GetFactory().gyroAlgorithm()->Dispose();
    // The reverse of the fixed mode: the tracking type returns to rotation and position, but the
    // driver ends switched off.
    EXPECT_FALSE(Rig().TrackedPoseDriver->IsEnabled());
    EXPECT_EQ(Rig().TrackedPoseDriver->GetTrackingType(), xr::TrackingType::RotationAndPosition);
    EXPECT_FALSE(Rig().SessionOrigin->IsEnabled());
    EXPECT_EQ(GetFactory().gyroAlgorithm()->GetAlgorithm()->GetGyroRoot(), nullptr);
}

TEST_F(GyroFixedTest, PauseAndResumeAreNotSupported) {
    // Both modes are set up in turn so that each factory accessor below has an algorithm to
    // return.
    SetUpMode(TrackerType::Gyro);
    SetUpMode(TrackerType::Fixed);
    EXPECT_THROW(GetFactory().gyroAlgorithm()->PauseAlgorithm(), engine::NotImplementedError);
    EXPECT_THROW(GetFactory().gyroAlgorithm()->ResumeAlgorithm(), engine::NotImplementedError);
    EXPECT_THROW(GetFactory().fixedAlgorithm()->PauseAlgorithm(), engine::NotImplementedError);
    EXPECT_THROW(GetFactory().fixedAlgorithm()->ResumeAlgorithm(), engine::NotImplementedError);
}

} // namespace
} // namespace tessel_test
