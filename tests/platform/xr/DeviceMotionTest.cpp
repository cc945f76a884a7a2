/*
 * Checks keyframed device motion by passing explicit times to Advance and reading GetPose, so no
 * engine clock takes part. Play takes keyframes whose times count from its second argument, and
 * Advance then moves the pose to an absolute time. Setting a pose directly ends the playback, and
 * later Advance calls leave that pose alone.
 */
#include <gtest/gtest.h>

#include "platform/engine/Transform.h"
#include "platform/xr/DeviceMotion.h"

namespace {

xr::MotionKeyframe Key(double _time, glm::vec3 _position, float _yaw) {
    return {_time, {_position, engine::Transform::EulerToQuat({0.f, _yaw, 0.f})}};
}

TEST(DeviceMotion, PlaysKeyframesLinearlyAndHoldsTheLastPose) {
    xr::DeviceMotion motion;
    // Unsorted on purpose: the trajectory is ordered by time.
    motion.Play({Key(2.0, {2.f, 0.f, 0.f}, 90.f), Key(0.0, {0.f, 0.f, 0.f}, 0.f), Key(4.0, {2.f, 0.f, 4.f}, 90.f)}, 10.0);
    // Play starts at 10, so Now 12.5 is 2.5 into the keys: a quarter of the way from key 2 to key
    // 4, hence z = 1.
    struct Step {
        double Now;
        glm::vec3 Position;
        float Yaw;
    } steps[] = {{9.0, {0.f, 0.f, 0.f}, 0.f}, {10.0, {0.f, 0.f, 0.f}, 0.f}, {11.0, {1.f, 0.f, 0.f}, 45.f},
                 {12.5, {2.f, 0.f, 1.f}, 90.f}, {20.0, {2.f, 0.f, 4.f}, 90.f}};
    for (const Step& s : steps) {
        motion.Advance(s.Now);
        const xr::Pose pose = motion.GetPose();
        EXPECT_NEAR(glm::distance(pose.Position, s.Position), 0.f, 1e-5f) << s.Now;
        const glm::quat expected = engine::Transform::EulerToQuat({0.f, s.Yaw, 0.f});
        // q and -q are the same rotation, so the sign of the dot product is dropped.
        EXPECT_NEAR(std::abs(glm::dot(pose.Rotation, expected)), 1.f, 1e-5f) << s.Now;
    }
    EXPECT_FALSE(motion.IsPlaying());
}

TEST(DeviceMotion, SettingAPoseStopsTheTrajectory) {
    xr::DeviceMotion motion;
    motion.Play({Key(0.0, {0.f, 0.f, 0.f}, 0.f), Key(1.0, {1.f, 0.f, 0.f}, 0.f)}, 0.0);
    EXPECT_TRUE(motion.IsPlaying());
    motion.SetPose({5.f, 0.f, 0.f}, {0.f, 0.f, 0.f});
    EXPECT_FALSE(motion.IsPlaying());
    motion.Advance(0.5);
    EXPECT_EQ(motion.GetPose().Position, glm::vec3(5.f, 0.f, 0.f));
}

} // namespace
