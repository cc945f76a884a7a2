#pragma once
// The tween library's factory functions: each creates a tween on the current engine's
// TweenManager and returns its handle. Durations and delays are seconds of scaled engine
// time (>= 0); the ease is Ease::Default (OutQuad) unless set, TimedLoop is Linear.
// Transform tweens target the Transform (KillTweensOf(transform) finds them) and stop
// quietly when it is destroyed; generic tweens take the object whose liveness they follow
// (null: none) and reach the value through a getter and a setter. Main thread only;
// precondition failures (negative duration, missing getter or setter, no engine) throw
// engine::PreconditionError.
#include <cstddef>
#include <functional>

#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"
#include "platform/tween/TweenHandle.h"

namespace tween {

// Positions: world (follows the parent chain) and local.
TweenHandle Move(engine::Transform& _transform, const glm::vec3& _to, double _duration);
TweenHandle LocalMove(engine::Transform& _transform, const glm::vec3& _to, double _duration);
// One axis; the other two keep whatever they are at each step.
TweenHandle MoveX(engine::Transform& _transform, float _to, double _duration);
TweenHandle MoveY(engine::Transform& _transform, float _to, double _duration);
TweenHandle MoveZ(engine::Transform& _transform, float _to, double _duration);
TweenHandle LocalMoveX(engine::Transform& _transform, float _to, double _duration);
TweenHandle LocalMoveY(engine::Transform& _transform, float _to, double _duration);
TweenHandle LocalMoveZ(engine::Transform& _transform, float _to, double _duration);

// Rotations to Euler angles in degrees (engine convention, Z-X-Y), the shortest way.
TweenHandle Rotate(engine::Transform& _transform, const glm::vec3& _eulerDegrees, double _duration);
TweenHandle LocalRotate(engine::Transform& _transform, const glm::vec3& _eulerDegrees, double _duration);

// Local scale.
TweenHandle Scale(engine::Transform& _transform, const glm::vec3& _to, double _duration);
TweenHandle Scale(engine::Transform& _transform, float _to, double _duration);

// Generic values.
TweenHandle To(engine::Ref<engine::Object> _target, std::function<float()> _getter,
               std::function<void(float)> _setter, float _to, double _duration);
TweenHandle To(engine::Ref<engine::Object> _target, std::function<glm::vec2()> _getter,
               std::function<void(glm::vec2)> _setter, const glm::vec2& _to, double _duration);
TweenHandle To(engine::Ref<engine::Object> _target, std::function<glm::vec3()> _getter,
               std::function<void(glm::vec3)> _setter, const glm::vec3& _to, double _duration);
TweenHandle To(engine::Ref<engine::Object> _target, std::function<glm::vec4()> _getter,
               std::function<void(glm::vec4)> _setter, const glm::vec4& _to, double _duration);

// Named forms of the generic tweens for the interface: a fade group's alpha, an image's
// fill amount, a colour (RGBA), a rectangle's anchored position.
TweenHandle Fade(engine::Ref<engine::Object> _target, std::function<float()> _getter,
                 std::function<void(float)> _setter, float _to, double _duration);
TweenHandle Fill(engine::Ref<engine::Object> _target, std::function<float()> _getter,
                 std::function<void(float)> _setter, float _to, double _duration);
TweenHandle Color(engine::Ref<engine::Object> _target, std::function<glm::vec4()> _getter,
                  std::function<void(glm::vec4)> _setter, const glm::vec4& _to, double _duration);
TweenHandle AnchorPos(engine::Ref<engine::Object> _target, std::function<glm::vec2()> _getter,
                      std::function<void(glm::vec2)> _setter, const glm::vec2& _to, double _duration);

// A repeating timer: runs 0 to 1 over _duration (> 0) and restarts without end, calling
// _onUpdate with the fraction every frame; OnLoopComplete marks the end of each run. Ends
// only when killed (Kill(true) reports 1 and calls OnComplete) or when _target is destroyed.
TweenHandle TimedLoop(double _duration, std::function<void(float)> _onUpdate,
                      engine::Ref<engine::Object> _target = nullptr);

// Kills every live tween of _target (see TweenManager::KillTweensOf); returns the count.
size_t KillTweensOf(const engine::Ref<engine::Object>& _target, bool _complete = false);

} // namespace tween
