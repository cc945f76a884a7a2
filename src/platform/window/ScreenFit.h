#pragma once
// window::ScreenFit: where the phone screen is drawn in the window's drawing area — scaled to
// fit, aspect kept, centred (bars on the two free sides) — and the mapping of points between
// the two. Widget points have the origin at the top-left, y down (GTK); screen points are the
// phone's pixels with the origin at the bottom-left (ui::PointerInput). A plain value.
#include <optional>

#include <glm/glm.hpp>

namespace window {

struct ScreenFit {
    glm::vec2 Screen{0.f};  // the phone screen's size in pixels
    float Scale = 0.f;      // widget pixels per screen pixel; 0 when either size is empty
    glm::vec2 Offset{0.f};  // the image's top-left corner in the widget

    static ScreenFit Of(glm::ivec2 _screen, glm::ivec2 _widget);

    // The screen point under a widget point, or nothing outside the image.
    std::optional<glm::vec2> ToScreen(glm::vec2 _widgetPoint) const;
    // The same, with points outside moved onto the image's nearest edge (a touch dragged off it).
    glm::vec2 ToScreenClamped(glm::vec2 _widgetPoint) const;
    glm::vec2 ToWidget(glm::vec2 _screenPoint) const;
};

} // namespace window
