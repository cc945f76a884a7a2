/*
 * Turns a linear progress fraction into an eased one by calling a plain function picked from a
 * constant table. The enum value doubles as the table index, which the compile-time checks on
 * order and length make valid. Evaluate answers both ends itself, so the table's functions are
 * called only with fractions strictly between 0 and 1.
 */
#include "platform/tween/Ease.h"

#include <cstddef>
#include <string>

#include "platform/engine/Errors.h"

namespace tween {
namespace {

float Linear(float _t) { return _t; }

float OutQuad(float _t) {
    const float u = 1.f - _t;
    return 1.f - u * u;
}

// Two mirrored halves that meet at 0.5: t = 0.25 gives 8 * 0.25^4 = 0.03125, and t = 0.75 gives u
// = 0.5 and 1 - 0.0625 / 2 = 0.96875.
float InOutQuart(float _t) {
    if (_t < 0.5f) return 8.f * _t * _t * _t * _t;
    const float u = -2.f * _t + 2.f;
    return 1.f - u * u * u * u / 2.f;
}

float OutQuart(float _t) {
    const float u = 1.f - _t;
    return 1.f - u * u * u * u;
}

// Rises to about 1.1 near t = 0.58, then settles back to 1.
float OutBack(float _t) {
    constexpr float overshoot = 1.70158f;
    const float u = _t - 1.f;
    return 1.f + (overshoot + 1.f) * u * u * u + overshoot * u * u;
}

// Four parabolas that join at height 1, because n is d squared: at t = 1 / d the first gives 1 and
// the second 0.25 + 0.75.
float OutBounce(float _t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (_t < 1.f / d) return n * _t * _t;
    if (_t < 2.f / d) {
        _t -= 1.5f / d;
        return n * _t * _t + 0.75f;
    }
    if (_t < 2.5f / d) {
        _t -= 2.25f / d;
        return n * _t * _t + 0.9375f;
    }
    _t -= 2.625f / d;
    return n * _t * _t + 0.984375f;
}

float InBounce(float _t) { return 1.f - OutBounce(1.f - _t); }

struct Curve {
    Ease Kind;
    std::string_view Name;
    float (*Function)(float);
};

// One row per Ease, in enum order (checked below).
constexpr Curve curves[] = {
    {Ease::Default, "Default", OutQuad},
    {Ease::Linear, "Linear", Linear},
    {Ease::OutQuad, "OutQuad", OutQuad},
    {Ease::InOutQuart, "InOutQuart", InOutQuart},
    {Ease::OutQuart, "OutQuart", OutQuart},
    {Ease::OutBack, "OutBack", OutBack},
    {Ease::OutBounce, "OutBounce", OutBounce},
    {Ease::InBounce, "InBounce", InBounce},
};

constexpr bool InEnumOrder() {
    for (size_t i = 0; i < std::size(curves); ++i)
        if (static_cast<size_t>(curves[i].Kind) != i) return false;
    return true;
}
static_assert(InEnumOrder(), "the curve table must list every Ease in enum order");
// InBounce is the last enumerator; a new ease goes after it and replaces it here.
static_assert(std::size(curves) == static_cast<size_t>(Ease::InBounce) + 1, "every Ease needs a curve");

const Curve& Find(Ease _ease) {
    const auto index = static_cast<size_t>(_ease);
    // A negative enum value becomes a huge index in the cast, so one comparison rejects both
    // directions.
    if (index >= std::size(curves))
        throw engine::PreconditionError("tween::Evaluate: unknown ease " + std::to_string(index));
    return curves[index];
}

} // namespace

float Evaluate(Ease _ease, float _t) {
    // Looked up before the clamping, so an unknown ease throws even at the endpoints.
    const Curve& curve = Find(_ease);
    if (!(_t > 0.f)) return 0.f;  // also NaN
    if (_t >= 1.f) return 1.f;
    return curve.Function(_t);
}

std::string_view EaseName(Ease _ease) { return Find(_ease).Name; }

} // namespace tween
