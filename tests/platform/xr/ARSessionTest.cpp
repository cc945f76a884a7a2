#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/xr/ARInputManager.h"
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
        xr::ARSession::stateChanged.Add(handler);
    }
    void TearDown() override {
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
    EXPECT_EQ(states, (std::vector{ARSessionState::CheckingAvailability, ARSessionState::Ready}));
    ASSERT_NE(session->GetSubsystem(), nullptr);
    EXPECT_TRUE(session->GetSubsystem()->IsRunning());
    engine.StepFrames(3);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
    EXPECT_EQ(states, (std::vector{ARSessionState::CheckingAvailability, ARSessionState::Ready,
                                   ARSessionState::SessionInitializing, ARSessionState::SessionTracking}));

    session->SetEnabled(false);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::Ready);
    EXPECT_FALSE(session->GetSubsystem()->IsRunning());
    engine.StepFrames(2);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::Ready);

    session->SetEnabled(true);
    engine.StepFrames(2);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
    session->Reset();
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionInitializing);
    engine.Step();
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::SessionTracking);
}

TEST_F(ARSessionTest, ProfileWithoutArIsUnsupportedWithoutSubsystems) {
    MakePhone({{"ar", false}});
    xr::ARSession* session = MakeSession();
    engine.StepFrames(3);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::Unsupported);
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
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::None);
    MakePhone();
    MakeSession();
    EXPECT_EQ(states.front(), ARSessionState::CheckingAvailability);
}

TEST_F(ARSessionTest, DestroyingTheSessionStopsItsSubsystem) {
    MakePhone();
    xr::ARSession* session = MakeSession();
    engine::DestroyImmediate(session);
    EXPECT_EQ(xr::ARSession::GetState(), ARSessionState::None);
}

TEST_F(XRWorldTest, PoseDriverFollowsTheDevicePerTrackingType) {
    using xr::TrackingType;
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
        Simulation().SetDevicePose(device);
        engine.Step();
        const engine::Transform* t = camera->GetTransform();
        EXPECT_EQ(t->GetLocalPosition(), c.MovesPosition ? device.Position : start) << int(c.Type);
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
