/*
 * Follows an AR session through its life on a simulated phone: from the availability check to
 * tracking, then through disabling, reset and destruction. State is read through static functions
 * and a static event, so the fixture records the changes and unsubscribes at the end. Later tests
 * add a running camera, whose images the session judges for light and features; planes and points
 * are held back while tracking is limited or the session is stopped. One test in between checks
 * that the pose driver copies the device pose to a camera.
 */
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/xr/ARCameraManager.h"
#include "platform/xr/ARInputManager.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ReadbackQueue.h"
#include "platform/xr/ARSession.h"
#include "support/XRWorldTestSupport.h"

namespace {

using tessel_test::XRWorldTest;
using xr::ARSessionState;

class ARSessionTest : public XRWorldTest {
protected:
    void SetUp() override {
        handler = engine::Delegate<void(xr::ARSessionStateChangedEventArgs)>(
            [this](xr::ARSessionStateChangedEventArgs _args) { states.push_back(_args.State); });
        // Subscribed before a session exists, because MakeSession already raises the first two
        // states.
        xr::ARSession::stateChanged.Add(handler);
    }
    void TearDown() override {
        // The event is static and outlives the fixture, and the handler writes to this object's
        // states, so it has to go before the fixture does.
        xr::ARSession::stateChanged.Remove(handler);
        XRWorldTest::TearDown();
    }
    xr::ARSession* MakeSession() {
        engine::SceneObject* object = engine::SceneObject::Create("AR Session");
        object->AddComponent<xr::ARInputManager>();
        return object->AddComponent<xr::ARSession>();
    }
    engine::Delegate<void(xr::ARSessionStateChangedEventArgs)> handler;
    std::vector<ARSessionState> states;
};

TEST_F(ARSessionTest, RunsToTrackingWhileEnabledAndBackToReadyWhenDisabled) {
    MakePhone();
    xr::ARSession* session = MakeSession();
    // No frame has run yet: both states come from adding the component.
    EXPECT_EQ(states, (std::vector{ARSessionState::CheckingAvailability, ARSessionState::Ready}));
    ASSERT_NE(session->GetSubsystem(), nullptr);
    EXPECT_TRUE(session->GetSubsystem()->IsRunning());
    engine.StepFrames(3);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
    EXPECT_EQ(states, (std::vector{ARSessionState::CheckingAvailability, ARSessionState::Ready,
                                   ARSessionState::SessionInitializing, ARSessionState::SessionTracking}));

    session->SetEnabled(false);
    // Disabling takes effect at once, without a frame, and the frames stepped below must not start
    // the session again.
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::Ready);
    EXPECT_FALSE(session->GetSubsystem()->IsRunning());
    engine.StepFrames(2);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::Ready);

    session->SetEnabled(true);
    engine.StepFrames(2);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
    session->Reset();
    // A reset of a running session drops it to initialising at once, and one frame is enough to
    // track again.
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionInitializing);
    engine.Step();
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
}

TEST_F(ARSessionTest, ProfileWithoutArIsUnsupportedWithoutSubsystems) {
    MakePhone({{"ar", false}});
    xr::ARSession* session = MakeSession();
    engine.StepFrames(3);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::Unsupported);
    // The list is compared whole, so a passing Ready would fail the test even if the state ended
    // as Unsupported.
    EXPECT_EQ(states, (std::vector{ARSessionState::CheckingAvailability, ARSessionState::Unsupported}));
    EXPECT_EQ(session->GetSubsystem(), nullptr);
    EXPECT_EQ(session->GetComponent<xr::ARInputManager>()->GetSubsystem(), nullptr);
    session->Reset();  // harmless
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::Unsupported);
}

// Tests run one engine after another: a session in a new engine starts from None again.
TEST_F(ARSessionTest, StateStartsAfreshInEachEngine) {
    MakePhone();
    MakeSession();
    engine.StepFrames(3);
    ASSERT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
}
TEST_F(ARSessionTest, StateStartsAfreshInEachEngineSecond) {
    // Read before a phone or session is made, so a value left by the test above would show. That
    // needs both tests in one process and in this order; run alone, this one sees only the
    // starting value.
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::None);
    MakePhone();
    MakeSession();
    EXPECT_EQ(states.front(), ARSessionState::CheckingAvailability);
}

TEST_F(ARSessionTest, DestroyingTheSessionStopsItsSubsystem) {
    MakePhone();
    xr::ARSession* session = MakeSession();
    engine::DestroyImmediate(session);
    // Destroying gives None, where disabling gives Ready. The session pointer is dangling by now,
    // so only the static state is read.
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::None);
}

TEST_F(XRWorldTest, PoseDriverFollowsTheDevicePerTrackingType) {
    using xr::TrackingType;
    // Start and device differ in position and rotation, so a part that should stay put can be told
    // from one that moved. With the origin at x = 10, a pose written in world space would show as
    // a local x of 1 - 10 = -9 instead of 1.
    const glm::vec3 start{0.5f, 0.5f, 0.5f};
    const glm::quat startRotation = engine::Transform::EulerToQuat({0.f, 0.f, 30.f});
    const xr::Pose device{{1.f, 1.5f, -2.f}, engine::Transform::EulerToQuat({10.f, 45.f, 0.f})};
    struct Case {
        TrackingType Type;
        bool MovesPosition, MovesRotation;
    } cases[] = {{TrackingType::RotationAndPosition, true, true},
                 {TrackingType::RotationOnly, false, true},
                 {TrackingType::PositionOnly, true, false}};
    engine::SceneObject* origin = engine::SceneObject::Create("origin");
    origin->GetTransform()->SetPosition({10.f, 0.f, 0.f});  // the pose is local to the origin
    for (const Case& c : cases) {
        engine::SceneObject* camera = engine::SceneObject::Create("camera", origin->GetTransform());
        camera->GetTransform()->SetLocalPosition(start);
        camera->GetTransform()->SetLocalRotation(startRotation);
        auto* driver = camera->AddComponent<xr::TrackedPoseDriver>();
        driver->SetTrackingType(c.Type);
        // Set again in each round, because the end of the last one left the device at (9, 9, 9).
        Simulation().SetDevicePose(device);
        engine.Step();
        const engine::Transform* t = camera->GetTransform();
        EXPECT_EQ(t->GetLocalPosition(), c.MovesPosition ? device.Position : start) << int(c.Type);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1.
        EXPECT_NEAR(std::abs(glm::dot(t->GetLocalRotation(), c.MovesRotation ? device.Rotation : startRotation)), 1.f, 1e-5f)
            << int(c.Type);

        // Off, it keeps the pose it has.
        driver->SetEnabled(false);
        const glm::vec3 held = t->GetLocalPosition();
        Simulation().SetDevicePose({{9.f, 9.f, 9.f}, {}});
        engine.Step();
        EXPECT_EQ(t->GetLocalPosition(), held);
        engine::DestroyImmediate(camera);
    }
}

} // namespace

namespace {

// A session judges the camera images it sees; planes wait while tracking is Limited.
class SessionTrackingTest : public ARSessionTest {
protected:
    void SetUp() override {
        // Runs first, even before a skip, because TearDown is called for skipped tests too and
        // removes the handler.
        ARSessionTest::SetUp();
        if (auto available = render::GraphicsDevice::CheckAvailable(); !available)
            GTEST_SKIP() << "camera images need a graphics device: " << available.Error();
        MakePhone();
        Simulation().LoadWorld(tessel_test::SmallRoom());
        MakeSession();
        // The camera runs while something shows or reads it, as the app's camera background does.
        engine::SceneObject::Create("AR Camera Feed")->AddComponent<xr::ARCameraManager>();
    }
    // Changes only the light: the current world is copied, edited and loaded back whole.
    void SetLight(float _light) {
        xr::SimulatedWorld world = Simulation().GetWorld();
        world.Light = _light;
        Simulation().LoadWorld(std::move(world));
    }
    // Enough frames for the session to judge an image drawn after a change (the judgement due
    // first may still look at the image drawn before it).
    void Judge() { engine.StepFrames(2 * xr::ARSession::QualityInterval + 2); }
};

TEST_F(SessionTrackingTest, TooFewFeaturesLimitTrackingAndHoldPlanesAndPointsUntilItRecovers) {
    Rig rig = MakeRig(xr::PlaneDetectionMode::Horizontal);
    Simulation().GetMotion().SetPose({0.f, 1.5f, 0.f}, {10.f, 0.f, 0.f});  // the wall and the table's far edge
    SetLight(0.02f);
    Judge();
    // Limited tracking is still SessionTracking; the poor quality shows only in the tracking state
    // and its reason.
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
    EXPECT_EQ(xr::ARSession::GetTrackingState(), xr::TrackingState::Limited);
    EXPECT_EQ(xr::ARSession::GetNotTrackingReason(), xr::NotTrackingReason::InsufficientLight);
    Look({0.f, 1.5f, 0.f}, {35.f, 0.f, 0.f});
    engine.StepFrames(10);
    EXPECT_TRUE(rig.Planes->GetTrackables().empty()) << "no planes while tracking is limited";
    EXPECT_TRUE(rig.Points->GetTrackables().empty()) << "no feature points while tracking is limited";

    SetLight(1.f);
    Judge();
    EXPECT_EQ(xr::ARSession::GetTrackingState(), xr::TrackingState::Tracking);
    EXPECT_EQ(xr::ARSession::GetNotTrackingReason(), xr::NotTrackingReason::None);
    // The rig asks for horizontal planes only, so the wall adds none.
    EXPECT_EQ(rig.Planes->GetTrackables().size(), 1u) << "the table, once tracking recovered";
    EXPECT_FALSE(rig.Points->GetTrackables().empty());
}

// The image is read back asynchronously, so the judging frame does not stall; until that first
// image is judged the session stays initialising, and a dark room never tracks meanwhile.
TEST_F(SessionTrackingTest, TheFirstImageComesBackWithoutStallingAndADarkRoomNeverTracksMeanwhile) {
    Rig rig = MakeRig(xr::PlaneDetectionMode::Horizontal);
    SetLight(0.02f);
    bool readBackPending = false;
    // The same number of frames as Judge, stepped one at a time so that each can be checked.
    for (int i = 0; i < 2 * xr::ARSession::QualityInterval + 2; ++i) {
        engine.Step();
        // Kept once seen, since the readback may be finished again by a later frame.
        readBackPending |= render::ReadbackQueue::Current().PendingCount() > 0;
        ASSERT_NE(xr::ARSession::GetTrackingState(), xr::TrackingState::Tracking) << "frame " << i;
    }
    EXPECT_TRUE(readBackPending) << "the camera image was read back synchronously";
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
    EXPECT_EQ(xr::ARSession::GetNotTrackingReason(), xr::NotTrackingReason::InsufficientLight);
    EXPECT_TRUE(rig.Points->GetTrackables().empty());
}

TEST_F(SessionTrackingTest, ABlankWallCloseUpIsTooPoorToTrackBy) {
    xr::SimulatedWorld world = tessel_test::SmallRoom();
    world.Planes[1].Texture = nullptr;
    Simulation().LoadWorld(std::move(world));
    // Close to the wall and level, so the camera sees little but the blank plane. The pose and
    // light stay the same for the second half, which leaves the texture as the only difference.
    Simulation().GetMotion().SetPose({0.f, 1.5f, 2.2f}, {0.f, 0.f, 0.f});
    Judge();
    EXPECT_EQ(xr::ARSession::GetTrackingState(), xr::TrackingState::Limited);
    EXPECT_EQ(xr::ARSession::GetNotTrackingReason(), xr::NotTrackingReason::InsufficientFeatures);
    Simulation().LoadWorld(tessel_test::SmallRoom());  // the same wall tiled
    Judge();
    EXPECT_EQ(xr::ARSession::GetTrackingState(), xr::TrackingState::Tracking);
}

// Stopped, the session lets nothing update; planes and points resume where they were.
TEST_F(XRWorldTest, AStoppedSessionUpdatesNothing) {
    MakePhone();
    Simulation().LoadWorld(tessel_test::SmallRoom());
    xr::ARSession* session = engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    Rig rig = MakeRig(xr::PlaneDetectionMode::Both);
    int changes = 0;
    rig.Planes->planesChanged.Add([&](const xr::ARPlanesChangedEventArgs&) { ++changes; });
    rig.Points->pointCloudsChanged.Add([&](const xr::ARPointCloudChangedEventArgs&) { ++changes; });
    session->SetEnabled(false);
    EXPECT_EQ(xr::ARSession::GetTrackingState(), xr::TrackingState::None);
    Look({0.f, 1.5f, 0.f}, {15.f, 0.f, 0.f});
    engine.StepFrames(10);
    // Counts events as well as trackables, so something added and removed again in between would
    // still show.
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(rig.Planes->GetTrackables().empty());
    EXPECT_TRUE(rig.Points->GetTrackables().empty());

    session->SetEnabled(true);
    // The device has not moved since the Look above, so what appears now was already in view while
    // the session was stopped.
    engine.StepFrames(2 + xr::ARPlaneManager::FramesToObserve);  // initialising, then observing
    EXPECT_EQ(rig.Planes->GetTrackables().size(), 2u);
    EXPECT_EQ(rig.Points->GetTrackables().size(), 1u);
}

} // namespace
