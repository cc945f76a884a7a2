#include "platform/window/PhoneControls.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/xr/DeviceMotion.h"

namespace window {

void PhoneControls::SetKey(PhoneKey _key, bool _held) {
    if (_key != PhoneKey::Count) held[static_cast<size_t>(_key)] = _held;
}

float PhoneControls::Axis(PhoneKey _positive, PhoneKey _negative) const {
    return (IsHeld(_positive) ? 1.f : 0.f) - (IsHeld(_negative) ? 1.f : 0.f);
}

void PhoneControls::Advance(xr::DeviceMotion& _motion, double _seconds) {
    const float seconds = _seconds > 0.0 ? float(_seconds) : 0.f;
    const glm::vec3 move{Axis(PhoneKey::Right, PhoneKey::Left), Axis(PhoneKey::Up, PhoneKey::Down),
                         Axis(PhoneKey::Forward, PhoneKey::Back)};
    const float yaw = Axis(PhoneKey::TurnRight, PhoneKey::TurnLeft) * TurnSpeed * seconds + dragged.x * DragDegreesPerPixel;
    const float pitch = Axis(PhoneKey::TiltDown, PhoneKey::TiltUp) * TurnSpeed * seconds + dragged.y * DragDegreesPerPixel;
    dragged = glm::vec2(0.f);
    if (move == glm::vec3(0.f) && yaw == 0.f && pitch == 0.f) return;

    xr::Pose pose = _motion.GetPose();
    // Moves along the pose the frame started with, then turns: a held key and a turn in the
    // same frame do not depend on their order.
    const glm::vec3 forward = pose.Rotation * glm::vec3(0.f, 0.f, 1.f);
    const glm::vec3 right = pose.Rotation * glm::vec3(1.f, 0.f, 0.f);
    pose.Position += (forward * move.z + right * move.x + glm::vec3(0.f, move.y, 0.f)) * MoveSpeed * seconds;
    // Turning is about the world's up (the horizon stays level), tilting about the phone's right.
    pose.Rotation = glm::normalize(glm::angleAxis(glm::radians(yaw), glm::vec3(0.f, 1.f, 0.f)) * pose.Rotation *
                                   glm::angleAxis(glm::radians(pitch), glm::vec3(1.f, 0.f, 0.f)));
    _motion.SetPose(pose);
}

} // namespace window
