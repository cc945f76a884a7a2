// The animator's IK pass reaching a script component, and the script's goal moving the hand.
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"
#include "platform/anim/Animator.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace {

// Each test starts with a running HostTests script host whose recorded calls have been emptied, so
// an expected string holds just what the test itself caused.
class AnimatorIKTest : public tessel_test::ScriptHostTest {
protected:
    void SetUp() override {
        tessel_test::ScriptHostTest::SetUp();
        host = StartHost("HostTests");
        TakeCalls(*host);
    }
    void TearDown() override {
        // The host is released while the engine state set up by the base fixture still exists; the
        // base TearDown comes last.
        host.reset();
        tessel_test::ScriptHostTest::TearDown();
    }
    std::unique_ptr<TesselHook> host;
};

// An arm along +X from the shoulder (0.3 + 0.25 m); the goal is reachable only by bending.
TEST_F(AnimatorIKTest, TheScriptHearsItsLayerAndItsGoalMovesTheHand) {
    engine::SceneObject* body = engine::SceneObject::Create("Body");
    engine::SceneObject* shoulder = engine::SceneObject::Create("Shoulder", body->GetTransform());
    engine::SceneObject* elbow = engine::SceneObject::Create("Elbow", shoulder->GetTransform());
    engine::SceneObject* hand = engine::SceneObject::Create("Hand", elbow->GetTransform());
    shoulder->GetTransform()->SetLocalPosition({0.f, 1.4f, 0.f});
    elbow->GetTransform()->SetLocalPosition({0.3f, 0.f, 0.f});
    hand->GetTransform()->SetLocalPosition({0.25f, 0.f, 0.f});
    auto* animator = body->AddComponent<anim::Animator>();
    animator->RightHand = "Hand";
    animator->IKPass = true;

    // From the shoulder at (0, 1.4, 0) the goal is offset by (0.2, 0.3, 0.25), about 0.44 m away.
    // That is inside the 0.55 m reach, so the elbow has to bend.
    const glm::vec3 goal{0.2f, 1.7f, 0.25f};
    auto& domain = *host->GetAppDomain();
    // Value arguments go to the script by address, so these copies must stay alive through the
    // call.
    float x = goal.x, y = goal.y, z = goal.z;
    domain.InvokeStatic("HostTests.Main", "AttachReacher", {domain.NewString("Body"), &x, &y, &z});
    engine.Step();

    EXPECT_EQ(TakeCalls(*host), "IK:0;");
    EXPECT_LT(glm::distance(hand->GetTransform()->GetPosition(), goal), 0.01f);
    // Solving by rotation alone leaves the elbow 0.3 m from the shoulder; a solver that moved the
    // joints could meet the goal and still fail here.
    EXPECT_NEAR(glm::distance(elbow->GetTransform()->GetPosition(), shoulder->GetTransform()->GetPosition()), 0.3f, 1e-4f)
        << "bones keep their lengths";
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, ""));
}

} // namespace
