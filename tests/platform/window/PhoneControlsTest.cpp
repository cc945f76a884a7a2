/*
 * Turns key presses and drags into movement of a simulated phone and checks the resulting pose,
 * without a window or a display. The tests feed input through SetKey, Drag and ReleaseAll, then
 * call Advance, which applies it to an xr::DeviceMotion for the seconds given. Time is passed in
 * and never read from a clock, so the expected poses can be worked out by hand. Held keys act on
 * each Advance until released, while a drag is used up by one.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/window/PhoneControls.h"
#include "platform/xr/DeviceMotion.h"

namespace {

using window::PhoneControls;
using window::PhoneKey;

void ExpectNear(const glm::vec3& _actual, const glm::vec3& _expected) {
    EXPECT_NEAR(_actual.x, _expected.x, 1e-4f);
    EXPECT_NEAR(_actual.y, _expected.y, 1e-4f);
    EXPECT_NEAR(_actual.z, _expected.z, 1e-4f);
}

// The phone looks along its own +Z, so turning that unit vector by the pose gives its view
// direction in the world.
glm::vec3 Forward(const xr::DeviceMotion& _motion) { return _motion.GetPose().Rotation * glm::vec3(0.f, 0.f, 1.f); }

// One second of one held key, from the phone at the origin looking along +Z.
TEST(PhoneControlsTest, HeldKeysMoveAndTurnThePhoneAtTheirSpeed) {
    struct Case {
        PhoneKey Key;
        glm::vec3 Position;
        glm::vec3 Forward;
    };
    // At the default speeds one second moves the phone by 1 and turns it by 60 degrees, so a right
    // turn ends at (0.866, 0, 0.5).
    const float s = std::sin(glm::radians(60.f)), c = std::cos(glm::radians(60.f));
    const Case cases[] = {
        {PhoneKey::Forward, {0, 0, 1}, {0, 0, 1}},    {PhoneKey::Back, {0, 0, -1}, {0, 0, 1}},
        {PhoneKey::Left, {-1, 0, 0}, {0, 0, 1}},      {PhoneKey::Right, {1, 0, 0}, {0, 0, 1}},
        {PhoneKey::Up, {0, 1, 0}, {0, 0, 1}},         {PhoneKey::Down, {0, -1, 0}, {0, 0, 1}},
        {PhoneKey::TurnRight, {0, 0, 0}, {s, 0, c}},  {PhoneKey::TurnLeft, {0, 0, 0}, {-s, 0, c}},
        {PhoneKey::TiltUp, {0, 0, 0}, {0, s, c}},     {PhoneKey::TiltDown, {0, 0, 0}, {0, -s, c}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.Key));
        xr::DeviceMotion motion;
        PhoneControls controls;
        controls.SetKey(test.Key, true);
        // Four quarter seconds must add up to the same pose as one whole second, so the speed does
        // not depend on the frame rate.
        for (int frame = 0; frame < 4; ++frame) controls.Advance(motion, 0.25);
        ExpectNear(motion.GetPose().Position, test.Position);
        ExpectNear(Forward(motion), test.Forward);
    }
}

TEST(PhoneControlsTest, MovesFollowWhereThePhoneLooksAndTurnsKeepTheHorizonLevel) {
    xr::DeviceMotion motion;
    PhoneControls controls;
    // The one speed serves both turning and tilting: 1 s gives 90 degrees to the right, 0.5 s
    // gives 45 down.
    controls.TurnSpeed = 90.f;
    controls.SetKey(PhoneKey::TurnRight, true);
    controls.Advance(motion, 1.0);  // now looking along +X
    controls.SetKey(PhoneKey::TurnRight, false);
    controls.SetKey(PhoneKey::TiltDown, true);
    controls.Advance(motion, 0.5);  // 45 degrees down
    controls.SetKey(PhoneKey::TiltDown, false);
    // Tilted and turned, the phone's right axis stays horizontal.
    EXPECT_NEAR((motion.GetPose().Rotation * glm::vec3(1.f, 0.f, 0.f)).y, 0.f, 1e-5f);
    controls.SetKey(PhoneKey::Forward, true);
    controls.Advance(motion, std::sqrt(2.0));
    ExpectNear(motion.GetPose().Position, {1.f, -1.f, 0.f});
}

TEST(PhoneControlsTest, ADragTurnsByItsPixelsOnceAndNothingHeldLeavesATrajectoryPlaying) {
    xr::DeviceMotion motion;
    motion.Play({{0.0, xr::Pose{}}, {10.0, xr::Pose{{0.f, 0.f, 5.f}}}}, 0.0);
    PhoneControls controls;
    controls.Advance(motion, 0.1);
    EXPECT_TRUE(motion.IsPlaying()) << "idle controls must not take the phone from its trajectory";

    controls.Drag({360.f, 0.f});  // 0.25 degrees a pixel: a quarter turn right
    controls.Advance(motion, 0.1);
    // The first real input takes the phone over from the playing trajectory.
    EXPECT_FALSE(motion.IsPlaying());
    ExpectNear(Forward(motion), {1.f, 0.f, 0.f});
    controls.Advance(motion, 0.1);  // the drag was used up
    ExpectNear(Forward(motion), {1.f, 0.f, 0.f});

    controls.SetKey(PhoneKey::Forward, true);
    controls.ReleaseAll();  // the window lost the focus with the key down
    controls.Advance(motion, 1.0);
    // The phone looks along +X, so a key still held would have carried it to (1, 0, 0) in that
    // second.
    ExpectNear(motion.GetPose().Position, {0.f, 0.f, 0.f});
}

} // namespace
