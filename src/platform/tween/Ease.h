#pragma once
// tween::Ease: the easing curves tweens use to shape their progress. Evaluate maps a linear
// fraction t in [0, 1] to the eased fraction; t outside [0, 1] is clamped, and the endpoints
// are exact (Evaluate(e, 0) == 0, Evaluate(e, 1) == 1) for every curve. Curves may overshoot
// in between (OutBack goes above 1). Ease::Default is OutQuad: a gentle slow-down that suits
// interface moves and fades; keep it, callers rely on the look. Pure functions, any thread.
#include <string_view>

namespace tween {

enum class Ease {
    Default,  // OutQuad
    Linear,
    OutQuad,
    InOutQuart,
    OutQuart,
    OutBack,
    OutBounce,
    InBounce,
};

float Evaluate(Ease _ease, float _t);
std::string_view EaseName(Ease _ease);

} // namespace tween
