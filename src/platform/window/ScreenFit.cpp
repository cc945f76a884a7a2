/*
 * Fits one rectangle inside another and converts points both ways. Of computes scale and offset
 * once; the mapping methods only read them, and a zero scale marks a fit that cannot be inverted.
 */
#include "platform/window/ScreenFit.h"

#include <algorithm>

namespace window {

ScreenFit ScreenFit::Of(glm::ivec2 _screen, glm::ivec2 _widget) {
    ScreenFit fit;
    fit.Screen = glm::vec2(_screen);
    if (_screen.x <= 0 || _screen.y <= 0 || _widget.x <= 0 || _widget.y <= 0) return fit;
    // The smaller ratio keeps both sides inside: a 100x200 screen in a 400x400 widget gives min(4,
    // 2) = 2, and the offset becomes (100, 0).
    fit.Scale = std::min(float(_widget.x) / float(_screen.x), float(_widget.y) / float(_screen.y));
    fit.Offset = (glm::vec2(_widget) - fit.Screen * fit.Scale) * 0.5f;
    return fit;
}

std::optional<glm::vec2> ScreenFit::ToScreen(glm::vec2 _widgetPoint) const {
    // Guards the division below.
    if (Scale <= 0.f) return std::nullopt;
    const glm::vec2 image = (_widgetPoint - Offset) / Scale;
    if (image.x < 0.f || image.y < 0.f || image.x > Screen.x || image.y > Screen.y) return std::nullopt;
    return glm::vec2(image.x, Screen.y - image.y);
}

glm::vec2 ScreenFit::ToScreenClamped(glm::vec2 _widgetPoint) const {
    if (Scale <= 0.f) return glm::vec2(0.f);
    const glm::vec2 image = glm::clamp((_widgetPoint - Offset) / Scale, glm::vec2(0.f), Screen);
    return glm::vec2(image.x, Screen.y - image.y);
}

glm::vec2 ScreenFit::ToWidget(glm::vec2 _screenPoint) const {
    return Offset + glm::vec2(_screenPoint.x, Screen.y - _screenPoint.y) * Scale;
}

} // namespace window
