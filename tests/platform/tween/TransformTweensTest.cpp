/*
 * Drives transform tweens through real engine frames and reads the transform back, in world or
 * local space according to the tween. The fixture puts a child under a moved, turned and scaled
 * parent, so a tween that mixed up the two spaces would end in the wrong place. Durations are
 * chosen to be whole numbers of 1/60 s frames, which lets the tests look at the frame before the
 * end and at the end itself. Rotations are mostly compared by the angle between them.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/epsilon.hpp>

#include "support/EngineFixture.h"
#include "platform/engine/SceneObject.h"
#include "platform/tween/Tweens.h"

namespace {

using engine::Transform;
using tween::Ease;

bool Near(const glm::vec3& _a, const glm::vec3& _b, float _eps = 1e-4f) {
    return glm::all(glm::epsilonEqual(_a, _b, _eps));
}

// Angle in degrees between two rotations.
float AngleBetween(const glm::quat& _a, const glm::quat& _b) {
    // The relative rotation d has the vector length sin(angle / 2) and the scalar cos(angle / 2).
    // The absolute value of w makes q and -q, which are the same rotation, give the same angle, so
    // the result lies between 0 and 180. Unlike acos, atan2 stays accurate for the tiny angles
    // compared here.
    const glm::quat d = glm::inverse(glm::normalize(_a)) * glm::normalize(_b);
    return glm::degrees(2.f * std::atan2(glm::length(glm::vec3(d.x, d.y, d.z)), std::abs(d.w)));
}

class TransformTweensTest : public tessel_test::EngineTest {
protected:
    // A child under a moved, turned and scaled parent, so world and local values differ.
    engine::SceneObject* parent = engine::SceneObject::Create("Parent");
    // Members are initialised in the order of declaration: parent has to come before child, and
    // child before the reference t.
    engine::SceneObject* child = engine::SceneObject::Create("Child", parent->GetTransform());
    Transform& t = *child->GetTransform();

    void SetUp() override {
        parent->GetTransform()->SetPosition({10, 0, 0});
        parent->GetTransform()->SetEulerAngles({0, 90, 0});
        parent->GetTransform()->SetLocalScale(glm::vec3(2));
        // The child's world position follows from scaling, turning, then moving: (1, 2, 3) doubled
        // is (2, 4, 6), turned 90 degrees about y it is (6, 4, -2), and moved by 10 it is (16, 4,
        // -2).
        t.SetLocalPosition({1, 2, 3});
        engine.Step();  // the first frame has no delta: count from here
    }
};

TEST_F(TransformTweensTest, EachKindReachesItsTargetInItsSpace) {
    struct Case {
        const char* Name;
        std::function<tween::TweenHandle(Transform&)> Start;
        std::function<glm::vec3(const Transform&)> Read;
        glm::vec3 Expected;
    };
    const auto world = [](const Transform& _t) { return _t.GetPosition(); };
    const auto local = [](const Transform& _t) { return _t.GetLocalPosition(); };
    const Case cases[] = {
        {"Move", [](Transform& _t) { return tween::Move(_t, {4, 5, 6}, 0.5); }, world, {4, 5, 6}},
        {"LocalMove", [](Transform& _t) { return tween::LocalMove(_t, {4, 5, 6}, 0.5); }, local, {4, 5, 6}},
        {"LocalMoveX", [](Transform& _t) { return tween::LocalMoveX(_t, 7, 0.5); }, local, {7, 2, 3}},
        {"LocalMoveY", [](Transform& _t) { return tween::LocalMoveY(_t, 7, 0.5); }, local, {1, 7, 3}},
        {"LocalMoveZ", [](Transform& _t) { return tween::LocalMoveZ(_t, 7, 0.5); }, local, {1, 2, 7}},
        // World (16, 4, -2) before; one axis changes, the others stay.
        {"MoveX", [](Transform& _t) { return tween::MoveX(_t, 7, 0.5); }, world, {7, 4, -2}},
        {"MoveY", [](Transform& _t) { return tween::MoveY(_t, 7, 0.5); }, world, {16, 7, -2}},
        {"MoveZ", [](Transform& _t) { return tween::MoveZ(_t, 7, 0.5); }, world, {16, 4, 7}},
        {"Scale", [](Transform& _t) { return tween::Scale(_t, {2, 3, 4}, 0.5); },
         [](const Transform& _t) { return _t.GetLocalScale(); }, {2, 3, 4}},
    };
    ASSERT_TRUE(Near(t.GetPosition(), {16, 4, -2}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one child, so it is put back first. The world cases count on this: MoveX
        // expects y and z to be still 4 and -2.
        t.SetLocalPosition({1, 2, 3});
        t.SetLocalScale(glm::vec3(1));
        int completed = 0;
        auto handle = c.Start(t).SetEase(Ease::OutBack).OnComplete([&] { ++completed; });
        // 0.5 s is 30 frames. At frame 29 OutBack is still about 0.0018 of the way past the
        // target, so even the shortest axis change, 1 unit, misses by more than the 0.001 allowed.
        engine.StepFrames(29);
        EXPECT_FALSE(Near(c.Read(t), c.Expected, 1e-3f));
        engine.Step();
        EXPECT_TRUE(Near(c.Read(t), c.Expected));
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(handle.IsActive());
    }
}

TEST_F(TransformTweensTest, MoveOnARootEndsExactlyOnTheTarget) {
    Transform& root = *parent->GetTransform();
    const glm::vec3 target{0.1f, -3.7f, 12.345f};
    tween::Move(root, target, 1.0).SetEase(Ease::OutBounce);
    engine.StepFrames(60);
    EXPECT_EQ(root.GetPosition(), target);
}

TEST_F(TransformTweensTest, RotationTakesTheShortestWay) {
    Transform& root = *parent->GetTransform();
    root.SetEulerAngles({0, 350, 0});
    tween::Rotate(root, {0, 10, 0}, 1.0).SetEase(Ease::Linear);
    float largest = 0.f;
    for (int frame = 1; frame <= 60; ++frame) {
        engine.Step();
        largest = std::max(largest, AngleBetween(root.GetRotation(), glm::quat(1, 0, 0, 0)));
        // Linear over 20 degrees: a quarter of the way is 350 + 5 = 355, and half way is 360, the
        // identity rotation.
        if (frame == 15) {
            EXPECT_NEAR(root.GetEulerAngles().y, 355.f, 1e-2f);
        }
        if (frame == 30) {
            EXPECT_NEAR(AngleBetween(root.GetRotation(), glm::quat(1, 0, 0, 0)), 0.f, 1e-2f);
        }
    }
    EXPECT_LE(largest, 10.f + 1e-3f) << "the 20 degree way through 0, not the 340 degree way through 180";
    EXPECT_TRUE(Near(root.GetEulerAngles(), {0, 10, 0}, 1e-3f));
}

TEST_F(TransformTweensTest, LocalRotationEndsOnTheLocalTargetUnderATurnedParent) {
    t.SetLocalEulerAngles({80, 0, 0});
    tween::LocalRotate(t, {-20, 45, 0}, 0.5);
    engine.StepFrames(30);
    // The rotations are compared as quaternions, since different Euler angles can describe the
    // same rotation.
    EXPECT_NEAR(AngleBetween(t.GetLocalRotation(), Transform::EulerToQuat({-20, 45, 0})), 0.f, 1e-2f);
    // World rotation of the child under the 90 degree parent.
    tween::Rotate(t, {0, 0, 30}, 0.5);
    engine.StepFrames(30);
    EXPECT_NEAR(AngleBetween(t.GetRotation(), Transform::EulerToQuat({0, 0, 30})), 0.f, 1e-2f);
}

} // namespace
