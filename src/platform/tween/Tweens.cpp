/*
 * Builds the ready-made tweens: each function pairs a getter and a setter with an end value, wraps
 * them in a value or rotation tween and adds it to the current engine's manager. Nothing is read
 * or moved at the call itself; the manager's next pass starts the tween, so the returned handle
 * can still be configured first. The transform functions use the transform as the tween's target,
 * while the generic ones take any target, or none, from the caller.
 */
#include "platform/tween/Tweens.h"

#include <memory>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/tween/RotationTween.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/ValueTween.h"

namespace tween {
namespace {

using engine::Transform;

// Common path of the non-rotation tweens. T must be given explicitly at the call, because a lambda
// does not let the compiler deduce it through std::function.
template <class T>
TweenHandle AddValue(engine::Ref<engine::Object> _target, std::function<T()> _getter,
                     std::function<void(T)> _setter, const T& _to, double _duration, const char* _kind) {
    // Fetched first, so a failure to get the manager surfaces before a tween is built.
    TweenManager& manager = TweenManager::Current();
    return manager.Add(std::make_shared<ValueTween<T>>(std::move(_target), std::move(_getter), std::move(_setter),
                                                       _to, _duration, _kind));
}

// The transform's liveness is checked before every step, so the plain pointer in the
// accessors is never used after the transform is destroyed.
TweenHandle AddAxis(Transform& _transform, bool _local, int _axis, float _to, double _duration, const char* _kind) {
    Transform* t = &_transform;
    std::function<float()> get;
    std::function<void(float)> set;
    // The space is chosen once here, and the accessors keep it for the tween's whole life.
    if (_local) {
        get = [t, _axis] { return t->GetLocalPosition()[_axis]; };
        set = [t, _axis](float _v) {
            // The position is read afresh at each step and only one component replaced, so tweens
            // on different axes of one transform can run together without undoing each other.
            glm::vec3 p = t->GetLocalPosition();
            p[_axis] = _v;
            t->SetLocalPosition(p);
        };
    } else {
        get = [t, _axis] { return t->GetPosition()[_axis]; };
        set = [t, _axis](float _v) {
            glm::vec3 p = t->GetPosition();
            p[_axis] = _v;
            t->SetPosition(p);
        };
    }
    return AddValue<float>(engine::Ref<engine::Object>(t), std::move(get), std::move(set), _to, _duration, _kind);
}

// Works like AddAxis, but interpolates whole quaternions instead of separate angles, so the three
// angles do not each run linearly to their end values.
TweenHandle AddRotation(Transform& _transform, bool _local, const glm::vec3& _eulerDegrees, double _duration,
                        const char* _kind) {
    Transform* t = &_transform;
    std::function<glm::quat()> get;
    std::function<void(glm::quat)> set;
    if (_local) {
        get = [t] { return t->GetLocalRotation(); };
        set = [t](glm::quat _q) { t->SetLocalRotation(_q); };
    } else {
        get = [t] { return t->GetRotation(); };
        set = [t](glm::quat _q) { t->SetRotation(_q); };
    }
    TweenManager& manager = TweenManager::Current();
    // The angles become a quaternion once, at creation. Only the final orientation survives that,
    // not the number of turns: from 0°, a target of 270° about one axis is reached by turning 90°
    // the other way, and a target of 360° shows no turn.
    return manager.Add(std::make_shared<RotationTween>(engine::Ref<engine::Object>(t), std::move(get), std::move(set),
                                                       Transform::EulerToQuat(_eulerDegrees), _duration, _kind));
}

} // namespace

// Writes all three components at each step. Beside a MoveX on the same transform the order of
// creation matters: a MoveX created later replaces the x written here, while one created earlier
// is overwritten.
TweenHandle Move(Transform& _transform, const glm::vec3& _to, double _duration) {
    Transform* t = &_transform;
    return AddValue<glm::vec3>(
        t, [t] { return t->GetPosition(); }, [t](glm::vec3 _v) { t->SetPosition(_v); }, _to, _duration,
        "tween::Move");
}

// Same as Move but in the parent's space, so the transform keeps following a moving parent while
// the tween runs.
TweenHandle LocalMove(Transform& _transform, const glm::vec3& _to, double _duration) {
    Transform* t = &_transform;
    return AddValue<glm::vec3>(
        t, [t] { return t->GetLocalPosition(); }, [t](glm::vec3 _v) { t->SetLocalPosition(_v); }, _to, _duration,
        "tween::LocalMove");
}

// The number passed by the axis functions is the component index into the vector: 0 for x, 1 for
// y, 2 for z. The flag before it selects local space when true.
TweenHandle MoveX(Transform& _transform, float _to, double _duration) {
    return AddAxis(_transform, false, 0, _to, _duration, "tween::MoveX");
}
TweenHandle MoveY(Transform& _transform, float _to, double _duration) {
    return AddAxis(_transform, false, 1, _to, _duration, "tween::MoveY");
}
TweenHandle MoveZ(Transform& _transform, float _to, double _duration) {
    return AddAxis(_transform, false, 2, _to, _duration, "tween::MoveZ");
}
// The local variants differ from those above only in that flag and in the kind text used in error
// messages.
TweenHandle LocalMoveX(Transform& _transform, float _to, double _duration) {
    return AddAxis(_transform, true, 0, _to, _duration, "tween::LocalMoveX");
}
TweenHandle LocalMoveY(Transform& _transform, float _to, double _duration) {
    return AddAxis(_transform, true, 1, _to, _duration, "tween::LocalMoveY");
}
TweenHandle LocalMoveZ(Transform& _transform, float _to, double _duration) {
    return AddAxis(_transform, true, 2, _to, _duration, "tween::LocalMoveZ");
}

// The angles are an absolute end orientation, not an amount to add to the current one.
TweenHandle Rotate(Transform& _transform, const glm::vec3& _eulerDegrees, double _duration) {
    return AddRotation(_transform, false, _eulerDegrees, _duration, "tween::Rotate");
}
TweenHandle LocalRotate(Transform& _transform, const glm::vec3& _eulerDegrees, double _duration) {
    return AddRotation(_transform, true, _eulerDegrees, _duration, "tween::LocalRotate");
}

// Works on the local scale, so a parent's scale still multiplies the result.
TweenHandle Scale(Transform& _transform, const glm::vec3& _to, double _duration) {
    Transform* t = &_transform;
    return AddValue<glm::vec3>(
        t, [t] { return t->GetLocalScale(); }, [t](glm::vec3 _v) { t->SetLocalScale(_v); }, _to, _duration,
        "tween::Scale");
}
// Spreads one number over the three axes, so 2 becomes (2, 2, 2). The start scale is still read
// per axis, so an uneven scale evens out on the way.
TweenHandle Scale(Transform& _transform, float _to, double _duration) {
    return Scale(_transform, glm::vec3(_to), _duration);
}

// What the accessors capture must live as long as the target. With an empty target the tween has
// no liveness check, so the captured data must outlast the tween itself or the tween must be
// killed first.
TweenHandle To(engine::Ref<engine::Object> _target, std::function<float()> _getter,
               std::function<void(float)> _setter, float _to, double _duration) {
    return AddValue<float>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration, "tween::To");
}
TweenHandle To(engine::Ref<engine::Object> _target, std::function<glm::vec2()> _getter,
               std::function<void(glm::vec2)> _setter, const glm::vec2& _to, double _duration) {
    return AddValue<glm::vec2>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration,
                               "tween::To");
}
TweenHandle To(engine::Ref<engine::Object> _target, std::function<glm::vec3()> _getter,
               std::function<void(glm::vec3)> _setter, const glm::vec3& _to, double _duration) {
    return AddValue<glm::vec3>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration,
                               "tween::To");
}
TweenHandle To(engine::Ref<engine::Object> _target, std::function<glm::vec4()> _getter,
               std::function<void(glm::vec4)> _setter, const glm::vec4& _to, double _duration) {
    return AddValue<glm::vec4>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration,
                               "tween::To");
}

// Fade, Fill, Color and AnchorPos follow the same path as To with the matching value type. Only
// the kind text differs, and it tells the log which sort of tween failed.
TweenHandle Fade(engine::Ref<engine::Object> _target, std::function<float()> _getter,
                 std::function<void(float)> _setter, float _to, double _duration) {
    return AddValue<float>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration, "tween::Fade");
}
TweenHandle Fill(engine::Ref<engine::Object> _target, std::function<float()> _getter,
                 std::function<void(float)> _setter, float _to, double _duration) {
    return AddValue<float>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration, "tween::Fill");
}
// The four components are tweened together, alpha included, so an end colour must carry the wanted
// alpha too.
TweenHandle Color(engine::Ref<engine::Object> _target, std::function<glm::vec4()> _getter,
                  std::function<void(glm::vec4)> _setter, const glm::vec4& _to, double _duration) {
    return AddValue<glm::vec4>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration,
                               "tween::Color");
}
TweenHandle AnchorPos(engine::Ref<engine::Object> _target, std::function<glm::vec2()> _getter,
                      std::function<void(glm::vec2)> _setter, const glm::vec2& _to, double _duration) {
    return AddValue<glm::vec2>(std::move(_target), std::move(_getter), std::move(_setter), _to, _duration,
                               "tween::AnchorPos");
}

TweenHandle TimedLoop(double _duration, std::function<void(float)> _onUpdate, engine::Ref<engine::Object> _target) {
    // Stricter than the tween's own check, which accepts 0: a zero-length loop would have no
    // progress to report. The negated form also catches NaN, and infinity is left for the tween's
    // constructor to reject.
    if (!(_duration > 0.0))
        throw engine::PreconditionError("tween::TimedLoop: the duration must be > 0 seconds, got " +
                                        std::to_string(_duration));
    // Tested before the callback is moved into the tween, so the error names this function.
    if (!_onUpdate) throw engine::PreconditionError("tween::TimedLoop: the update callback is required");
    // The fixed start of 0 and end of 1 make the tweened value the loop's progress: with a 2 s
    // duration, 0.5 s into a loop the callback receives 0.25. The callback takes the setter's
    // place, so it runs once per applied value.
    TweenHandle handle = AddValue<float>(
        std::move(_target), [] { return 0.f; }, std::move(_onUpdate), 1.f, _duration, "tween::TimedLoop");
    // Linear replaces the default ease, which would report 0.4375 instead of 0.25. Set right after
    // the add, both settings are in place before the first step. The loop then runs until it is
    // killed, its target is destroyed, its callback throws or the manager goes away.
    handle.SetEase(Ease::Linear).SetLoops(Tween::InfiniteLoops);
    return handle;
}

size_t KillTweensOf(const engine::Ref<engine::Object>& _target, bool _complete) {
    // Current creates the manager if there is none yet, so this call needs a running engine even
    // when no tween was ever added.
    return TweenManager::Current().KillTweensOf(_target, _complete);
}

} // namespace tween
