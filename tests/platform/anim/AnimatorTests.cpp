// The Animator on a hand-built hierarchy, stepped by the engine clock: once and loop, the end
// event, cross-fades, normalized time, and two-bone IK reaching goals near and out of reach.
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/TwoBoneIK.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "support/EngineFixture.h"

namespace tessel_test {
namespace {

// A clip moving "Box" along x from _from to _to over one second.
std::shared_ptr<const anim::AnimationClip> Slide(const char* _name, float _from, float _to) {
    auto clip = std::make_shared<anim::AnimationClip>();
    clip->Name = _name;
    anim::AnimationChannel channel;
    channel.Target = "Box";
    channel.Times = {0.f, 1.f};
    channel.Values = {_from, 0, 0, _to, 0, 0};
    clip->Channels.push_back(channel);
    clip->ComputeDuration();
    return clip;
}

class AnimatorTest : public EngineTest {
protected:
    void SetUp() override {
        root = engine::SceneObject::Create("Root");
        box = engine::SceneObject::Create("Box", root->GetTransform())->GetTransform();
        animator = root->AddComponent<anim::Animator>();
        animator->SetClips({Slide("Right", 0.f, 1.f), Slide("Left", 0.f, -1.f)});
        animator->ClipEnded.Add(*animator, [this](const std::string& _clip) { ended.push_back(_clip); });
        engine.Step();  // the first frame has no delta
    }
    void StepSeconds(float _seconds) {
        const int frames = int(std::lround(_seconds * 60.f));
        for (int i = 0; i < frames; ++i) engine.Step();
    }

    engine::SceneObject* root = nullptr;
    engine::Transform* box = nullptr;
    anim::Animator* animator = nullptr;
    std::vector<std::string> ended;
};

TEST_F(AnimatorTest, AClipPlayedOnceHoldsItsLastPoseAndRaisesItsEndOnce) {
    ASSERT_TRUE(animator->Play("Right", anim::WrapMode::Once));
    StepSeconds(0.5f);
    EXPECT_NEAR(box->GetLocalPosition().x, 0.5f, 1e-3f);
    EXPECT_NEAR(animator->GetNormalizedTime(), 0.5f, 1e-3f);
    StepSeconds(1.5f);
    EXPECT_FLOAT_EQ(box->GetLocalPosition().x, 1.f);
    EXPECT_FALSE(animator->IsPlaying());
    EXPECT_EQ(ended, std::vector<std::string>{"Right"});
    EXPECT_FALSE(animator->Play("Missing"));
}

TEST_F(AnimatorTest, ALoopWrapsWithoutEndingAndSpeedScalesTime) {
    animator->Speed = 2.f;
    ASSERT_TRUE(animator->Play("Right"));
    StepSeconds(0.75f);  // 1.5 s of clip time
    EXPECT_NEAR(box->GetLocalPosition().x, 0.5f, 1e-3f);
    EXPECT_NEAR(animator->GetNormalizedTime(), 1.5f, 1e-3f) << "the whole part counts cycles";
    EXPECT_TRUE(animator->IsPlaying());
    EXPECT_TRUE(ended.empty());
}

TEST_F(AnimatorTest, ACrossFadeBlendsFromTheCurrentPoseToTheNewClip) {
    ASSERT_TRUE(animator->Play("Right"));
    StepSeconds(0.5f);  // Right at x = 0.5
    ASSERT_TRUE(animator->CrossFade("Left", 0.5f));
    StepSeconds(0.25f);  // Right at 0.75, Left at -0.25, halfway through the fade
    EXPECT_NEAR(box->GetLocalPosition().x, 0.25f, 1e-3f);
    StepSeconds(0.5f);  // the fade is over: Left alone at -0.75
    EXPECT_NEAR(box->GetLocalPosition().x, -0.75f, 1e-3f);
    EXPECT_EQ(animator->CurrentClip(), "Left");
    EXPECT_TRUE(ended.empty());
}

// A limb of 0.3 + 0.25 m along +X from the origin.
TEST(TwoBoneIK, TheEndReachesGoalsWithinReachAndPointsAtGoalsBeyond) {
    engine::Engine engine;
    struct Case {
        glm::vec3 Goal;
        bool Reachable;
    } cases[] = {{{0.2f, 0.3f, 0.1f}, true}, {{-0.1f, 0.2f, -0.3f}, true}, {{0.5f, 0.f, 0.f}, true}, {{2.f, 1.f, 0.f}, false}};
    for (const Case& c : cases) {
        engine::SceneObject* upper = engine::SceneObject::Create("Upper");
        engine::SceneObject* middle = engine::SceneObject::Create("Middle", upper->GetTransform());
        engine::SceneObject* end = engine::SceneObject::Create("End", middle->GetTransform());
        middle->GetTransform()->SetLocalPosition({0.3f, 0.f, 0.f});
        end->GetTransform()->SetLocalPosition({0.25f, 0.f, 0.f});
        anim::SolveTwoBoneIK(*upper->GetTransform(), *middle->GetTransform(), *end->GetTransform(), c.Goal);
        const glm::vec3 reached = end->GetTransform()->GetPosition();
        if (c.Reachable) EXPECT_LT(glm::distance(reached, c.Goal), 0.01f) << c.Goal.x << "," << c.Goal.y << "," << c.Goal.z;
        else EXPECT_NEAR(glm::dot(glm::normalize(reached), glm::normalize(c.Goal)), 1.f, 1e-3f) << "stretched toward it";
        EXPECT_NEAR(glm::length(middle->GetTransform()->GetPosition()), 0.3f, 1e-4f);
    }
}

} // namespace
} // namespace tessel_test
