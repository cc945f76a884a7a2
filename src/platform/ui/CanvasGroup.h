#pragma once
// ui::CanvasGroup: a fade group. Alpha multiplies the colour alpha of every graphic at and
// below its object; Interactable = false makes the buttons and toggles below refuse input;
// BlocksRaycasts = false lets ray casts pass through the graphics below. Groups nest
// (alphas multiply, the flags combine with "and") unless IgnoreParentGroups starts afresh.
// A disabled group has no effect. Main thread.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace ui {

class CanvasGroup : public engine::Behaviour {
    TESSEL_COMPONENT(CanvasGroup)
public:
    float Alpha = 1.f;
    bool Interactable = true;
    bool BlocksRaycasts = true;
    bool IgnoreParentGroups = false;

    float GetAlpha() const { return Alpha; }
    void SetAlpha(float _alpha) { Alpha = _alpha; }

    // Whether the groups at and above _transform let its elements take input.
    static bool AllowsInteraction(const engine::Transform& _transform);
};

// ui::RectMask: clips the drawing and the ray casts of everything below its object to its
// rectangle's screen bounds (axis-aligned). Masks nest by intersection.
class RectMask : public engine::Behaviour {
    TESSEL_COMPONENT(RectMask)
};

// ui::RectMask2D: the same clip under the name scroll views' templates use.
class RectMask2D : public RectMask {
    TESSEL_COMPONENT(RectMask2D)
};

} // namespace ui
