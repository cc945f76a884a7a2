/*
 * Turns the safe area from pixels into anchor fractions of the screen. Awake chooses the panel and
 * applies the area once; Update repeats the check while AutoRefresh is set, and the last applied
 * values keep unchanged frames from touching the anchors.
 */
#include "platform/ui/SafeAreaFitter.h"

#include "platform/render/Screen.h"

namespace ui {

engine::Rect GetSafeArea() {
    const device::ScreenRect safe = render::Screen::SafeArea();
    return {safe.X, safe.Y, safe.Width, safe.Height};
}

glm::vec2 GetScreenSize() {
    return {static_cast<float>(render::Screen::Width()), static_cast<float>(render::Screen::Height())};
}

void SafeAreaFitter::DescribeType(engine::TypeBuilder<SafeAreaFitter>& _type) {
    _type.Field("Panel", &SafeAreaFitter::Panel).Field("AutoRefresh", &SafeAreaFitter::AutoRefresh);
}

void SafeAreaFitter::Awake() {
    if (Panel.IsNull()) Panel = dynamic_cast<engine::RectTransform*>(GetTransform());
    Refresh();
}

void SafeAreaFitter::Update() {
    if (AutoRefresh) Refresh();
}

bool SafeAreaFitter::Refresh() {
    engine::RectTransform* panel = Panel.Get();
    const engine::Rect safe = GetSafeArea();
    const glm::vec2 screen = GetScreenSize();
    if (!panel || screen.x <= 0.f || screen.y <= 0.f || (safe == lastSafeArea && screen == lastScreen)) return false;
    lastSafeArea = safe;
    lastScreen = screen;
    // A safe area from y 100 to 1900 on a screen 2000 high gives anchors 0.05 and 0.95.
    panel->SetAnchorMin(safe.Min() / screen);
    panel->SetAnchorMax(safe.Max() / screen);
    return true;
}

} // namespace ui
