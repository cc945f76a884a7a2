#pragma once
// tween::ValueTween<T>: a tween of any value that interpolates linearly (float, glm vectors,
// colours) through a getter and a setter. The getter is called once, when the tween starts;
// the setter on every step. The target only decides liveness: the functions are never
// called after it was destroyed. Eases that overshoot extrapolate past the end value.
#include <functional>
#include <string>
#include <utility>

#include "platform/engine/Errors.h"
#include "platform/tween/Tween.h"

namespace tween {

template <class T>
class ValueTween final : public Tween {
public:
    ValueTween(engine::Ref<engine::Object> _target, std::function<T()> _getter, std::function<void(T)> _setter,
               T _to, double _duration, std::string _kind)
        : Tween(std::move(_target), _duration, std::move(_kind)),
          getter(std::move(_getter)),
          setter(std::move(_setter)),
          to(std::move(_to)) {
        if (!getter || !setter) throw engine::PreconditionError(Kind() + ": the getter and the setter are required");
    }

protected:
    void Begin() override { from = getter(); }
    void Apply(float _eased) override { setter(from + (to - from) * _eased); }
    void ApplyEnd() override { setter(to); }

private:
    std::function<T()> getter;
    std::function<void(T)> setter;
    T from{};
    T to;
};

} // namespace tween
