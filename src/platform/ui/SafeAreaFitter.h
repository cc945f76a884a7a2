#pragma once
// ui::SafeAreaFitter: fits a rectangle (Panel; its own object's when not set) to the
// screen's safe area from the device profile (render::Screen::SafeArea, pixels): anchors
// min = (x / screen width, y / screen height), max = ((x + width) / screen width,
// (y + height) / screen height). Applied when it awakes, and each frame with AutoRefresh
// when the safe area or the screen changed. Use the Panel with zero sizeDelta and anchored
// position so it covers exactly that area. (The app framework's own SafeArea component,
// with its log line, is a separate type.) Main thread.
#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"

namespace ui {

// The screen's safe area and size in pixels, origin bottom-left (from the device profile).
engine::Rect GetSafeArea();
glm::vec2 GetScreenSize();

class SafeAreaFitter : public engine::Behaviour {
    TESSEL_COMPONENT(SafeAreaFitter)
public:
    engine::Ref<engine::RectTransform> Panel;
    bool AutoRefresh = true;

    // Applies the safe area when it differs from the last one applied; true when it did.
    bool Refresh();
    engine::Rect GetLastSafeArea() const { return lastSafeArea; }

    void Awake() override;
    void Update() override;

private:
    engine::Rect lastSafeArea{-1.f, -1.f, -1.f, -1.f};
    glm::vec2 lastScreen{-1.f};
};

} // namespace ui
