#include "platform/tween/RotationTween.h"

#include <utility>

#include "platform/engine/Errors.h"

namespace tween {

RotationTween::RotationTween(engine::Ref<engine::Object> _target, std::function<glm::quat()> _getter,
                             std::function<void(glm::quat)> _setter, glm::quat _to, double _duration,
                             std::string _kind)
    : Tween(std::move(_target), _duration, std::move(_kind)),
      getter(std::move(_getter)),
      setter(std::move(_setter)),
      to(glm::normalize(_to)) {
    if (!getter || !setter) throw engine::PreconditionError(Kind() + ": the getter and the setter are required");
}

void RotationTween::Begin() {
    from = glm::normalize(getter());
    // q and -q are the same rotation; starting from the one nearer the target keeps the arc
    // short for every fraction, overshooting eases included.
    if (glm::dot(from, to) < 0.f) from = -from;
}

void RotationTween::Apply(float _eased) { setter(glm::normalize(glm::slerp(from, to, _eased))); }

void RotationTween::ApplyEnd() { setter(to); }

} // namespace tween
