/*
 * Keeps one current pose, either set directly or recomputed from a keyframe list by Advance. A
 * non-empty list is what marks a trajectory as playing, so setting a pose and reaching the last
 * key both clear it. Play sorts the list first because Advance searches it by time.
 */
#include "platform/xr/DeviceMotion.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Transform.h"

namespace xr {

void DeviceMotion::SetPose(const Pose& _pose) {
    keyframes.clear();
    pose = _pose;
}

void DeviceMotion::SetPose(const glm::vec3& _position, const glm::vec3& _eulerDegrees) {
    SetPose(Pose{_position, engine::Transform::EulerToQuat(_eulerDegrees)});
}

void DeviceMotion::LookAt(const glm::vec3& _position, const glm::vec3& _target) {
    const glm::vec3 forward = glm::normalize(_target - _position);
    // Up must not be parallel to the view direction, or the roll is undefined. The limit of 0.999
    // switches to +Z within about 2.6 degrees of vertical.
    const glm::vec3 up = std::abs(forward.y) > 0.999f ? glm::vec3(0.f, 0.f, 1.f) : glm::vec3(0.f, 1.f, 0.f);
    SetPose(Pose{_position, glm::quatLookAtLH(forward, up)});
}

void DeviceMotion::Play(std::vector<MotionKeyframe> _keyframes, double _startTime) {
    std::stable_sort(_keyframes.begin(), _keyframes.end(),
                     [](const MotionKeyframe& _a, const MotionKeyframe& _b) { return _a.Time < _b.Time; });
    keyframes = std::move(_keyframes);
    startTime = _startTime;
    Advance(_startTime);
}

void DeviceMotion::Advance(double _now) {
    if (keyframes.empty()) return;
    const double t = _now - startTime;
    if (t <= keyframes.front().Time) {
        pose = keyframes.front().Pose;
        return;
    }
    if (t >= keyframes.back().Time) {
        // The last pose holds; the trajectory is over.
        pose = keyframes.back().Pose;
        keyframes.clear();
        return;
    }
    // The two range checks above ensure that next is neither begin nor end, so next - 1 exists.
    // With keys at 0, 2 and 4 seconds and t = 3, b is the key at 4, a the one at 2, and f is 0.5.
    const auto next = std::upper_bound(keyframes.begin(), keyframes.end(), t,
                                       [](double _time, const MotionKeyframe& _k) { return _time < _k.Time; });
    const MotionKeyframe& b = *next;
    const MotionKeyframe& a = *(next - 1);
    const double span = b.Time - a.Time;
    const float f = span > 0.0 ? float((t - a.Time) / span) : 1.f;
    pose.Position = glm::mix(a.Pose.Position, b.Pose.Position, f);
    pose.Rotation = glm::normalize(glm::slerp(a.Pose.Rotation, b.Pose.Rotation, f));
}

} // namespace xr
