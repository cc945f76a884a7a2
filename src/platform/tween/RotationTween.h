#pragma once
// tween::RotationTween: turns a rotation to a target rotation along the shortest arc
// (spherical interpolation from the rotation read at start), so 350° to 10° passes
// through 0°. Getter and setter as in ValueTween; the end value is the target exactly.
#include <functional>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "platform/tween/Tween.h"

namespace tween {

class RotationTween final : public Tween {
public:
    RotationTween(engine::Ref<engine::Object> _target, std::function<glm::quat()> _getter,
                  std::function<void(glm::quat)> _setter, glm::quat _to, double _duration, std::string _kind);

protected:
    void Begin() override;
    void Apply(float _eased) override;
    void ApplyEnd() override;

private:
    std::function<glm::quat()> getter;
    std::function<void(glm::quat)> setter;
    glm::quat from{1.f, 0.f, 0.f, 0.f};
    glm::quat to;
};

} // namespace tween
