/*
 * Turns bones in world space to meet a goal. SolveTwoBoneIK measures the triangle of upper, middle
 * and end joint, derives the angles it needs for the wanted reach, and rotates the middle and
 * upper bones by the differences. LookAt turns a single bone along the shortest arc. Both scale
 * their effect by a weight and leave the bones alone when it is zero or a needed length is almost
 * zero.
 */
#include "platform/anim/TwoBoneIK.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Transform.h"

namespace anim {
namespace {

float AngleBetween(const glm::vec3& _a, const glm::vec3& _b) {
    // Rounding can push the dot product just past 1, where acos would give NaN.
    return std::acos(std::clamp(glm::dot(glm::normalize(_a), glm::normalize(_b)), -1.f, 1.f));
}

// Any unit vector perpendicular to _v.
glm::vec3 Perpendicular(const glm::vec3& _v) {
    const glm::vec3 other = std::abs(_v.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    return glm::normalize(glm::cross(_v, other));
}

glm::vec3 AxisOf(const glm::vec3& _a, const glm::vec3& _b) {
    const glm::vec3 axis = glm::cross(_a, _b);
    const float length = glm::length(axis);
    return length > 1e-6f ? axis / length : Perpendicular(_a);
}

} // namespace

void SolveTwoBoneIK(engine::Transform& _upper, engine::Transform& _middle, engine::Transform& _end,
                    const glm::vec3& _goal, float _weight) {
    _weight = std::clamp(_weight, 0.f, 1.f);
    if (_weight <= 0.f) return;
    const glm::vec3 a = _upper.GetPosition(), b = _middle.GetPosition(), c = _end.GetPosition();
    const float lab = glm::length(b - a), lcb = glm::length(c - b);
    if (lab < 1e-6f || lcb < 1e-6f) return;
    // The weight moves the target, not the angles: at 0.5 the end aims halfway between its present
    // place and the goal.
    const glm::vec3 t = glm::mix(c, _goal, _weight);
    const float eps = 1e-4f;
    // Keeps the reach just short of a straight limb: with two bones of length 1, a target 3 away
    // gives 1.9999.
    const float lat = std::clamp(glm::length(t - a), eps, lab + lcb - eps);

    // Current and wanted inner angles of the triangle (a, b, c).
    const float acab0 = AngleBetween(c - a, b - a);
    const float babc0 = AngleBetween(a - b, c - b);
    const float acat0 = glm::length(t - a) > eps ? AngleBetween(c - a, t - a) : 0.f;
    // Law of cosines: lengths 1 and 1 with reach 1 give 60 degrees at both joints. The clamp
    // covers reaches too short for unequal bones.
    const float acab1 = std::acos(std::clamp((lcb * lcb - lab * lab - lat * lat) / (-2.f * lab * lat), -1.f, 1.f));
    const float babc1 = std::acos(std::clamp((lat * lat - lab * lab - lcb * lcb) / (-2.f * lab * lcb), -1.f, 1.f));

    const glm::vec3 bend = AxisOf(c - a, b - a);
    const glm::vec3 swing = AxisOf(c - a, t - a);
    const glm::quat r0 = glm::angleAxis(acab1 - acab0, bend);
    const glm::quat r1 = glm::angleAxis(babc1 - babc0, bend);
    const glm::quat r2 = glm::angleAxis(acat0, swing);
    // The middle bone first (about its own joint), then the upper one carries the rest.
    _middle.SetRotation(glm::normalize(r1 * _middle.GetRotation()));
    // r0 acts first and puts the end back on its old line from the upper joint at the new
    // distance; r2 then swings that line to the target.
    _upper.SetRotation(glm::normalize(r2 * r0 * _upper.GetRotation()));
}

void LookAt(engine::Transform& _bone, const glm::vec3& _position, float _weight) {
    _weight = std::clamp(_weight, 0.f, 1.f);
    const glm::vec3 to = _position - _bone.GetPosition();
    if (_weight <= 0.f || glm::length(to) < 1e-6f) return;
    const glm::quat current = _bone.GetRotation();
    // The bone's local +Z axis counts as its facing direction.
    const glm::vec3 forward = current * glm::vec3(0, 0, 1);
    const glm::vec3 wanted = glm::normalize(to);
    const float angle = AngleBetween(forward, wanted);
    // With the target 90 degrees off and weight 0.5, the bone turns 45 degrees.
    const glm::quat turn = glm::angleAxis(angle * _weight, AxisOf(forward, wanted));
    _bone.SetRotation(glm::normalize(turn * current));
}

} // namespace anim
