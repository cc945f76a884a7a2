/*
 * Converts the device's safe rectangle from pixels to anchor fractions of the screen. Awake binds
 * the panel and applies it once; Update repeats the check only with AutoRefresh.
 */
#include "ui_framework/Common/SafeArea.h"

#include <charconv>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/SafeAreaFitter.h"

namespace Kiln_UIFramework::Runtime::Common {

namespace {

// Shortest text that reads back as the same float (1080, 2310.5).
std::string Number(float _value) {
    // The shortest form of a float is far below 32 characters, so the conversion cannot run out of
    // room.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, _value);
    (void)error;
    return std::string(buffer, end);
}

} // namespace

void SafeArea::DescribeType(engine::TypeBuilder<SafeArea>& _type) {
    _type.Field("Panel", &SafeArea::Panel).Field("AutoRefresh", &SafeArea::AutoRefresh);
}

void SafeArea::Awake() {
    Panel = dynamic_cast<engine::RectTransform*>(GetTransform());
    Refresh();
}

void SafeArea::Update() {
    if (AutoRefresh) Refresh();
}

void SafeArea::Refresh() {
    const engine::Rect safe = ui::GetSafeArea();
    if (safe == lastSafeArea) return;
    engine::RectTransform* panel = Panel.Get();
    // Leaving before lastSafeArea is stored keeps the rectangle pending, so a later call tries
    // again.
    if (!panel) return;
    const glm::vec2 screen = ui::GetScreenSize();
    lastSafeArea = safe;
    // On a 1080 by 2400 screen, a safe area with y = 90 and height 2310 gives a minimum y of
    // 0.0375 and a maximum of 1.
    panel->SetAnchorMin(safe.Min() / screen);
    panel->SetAnchorMax(safe.Max() / screen);
    engine::Log::Info("New safe area applied to " + GetSceneObject()->GetName() + ": x=" + Number(safe.X) +
                      ", y=" + Number(safe.Y) + ", w=" + Number(safe.Width) + ", h=" + Number(safe.Height) +
                      " on full extents w=" + Number(screen.x) + ", h=" + Number(screen.y));
}

} // namespace Kiln_UIFramework::Runtime::Common
