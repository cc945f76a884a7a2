#pragma once
// anim::TwoBoneIK: analytic inverse kinematics of a limb of two bones (upper, middle, end:
// shoulder, elbow, hand or hip, knee, foot). Rotates the upper and middle bones so the end
// reaches the goal, keeping the limb's bend plane; a goal out of reach stretches the limb
// straight toward it. _weight blends from the current pose (0) to the solved one (1).
// LookAt turns a bone so its forward (+Z) points at a position. Main thread (transforms).
#include <glm/glm.hpp>

namespace engine {
class Transform;
}

namespace anim {

void SolveTwoBoneIK(engine::Transform& _upper, engine::Transform& _middle, engine::Transform& _end,
                    const glm::vec3& _goal, float _weight = 1.f);

void LookAt(engine::Transform& _bone, const glm::vec3& _position, float _weight = 1.f);

} // namespace anim
