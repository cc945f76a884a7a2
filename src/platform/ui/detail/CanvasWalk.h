#pragma once
// Walks the elements of a root canvas in draw order (ui-internal): parents before children,
// children in sibling order, inactive objects and disabled graphics skipped, with the fade
// groups, masks and screen transform accumulated on the way.
#include <functional>

#include <glm/glm.hpp>

#include "platform/engine/RectTransform.h"
#include "platform/render/UiDrawList.h"

namespace ui {
class Canvas;
class Graphic;
}

namespace ui::detail {

struct ElementState {
    glm::mat4 LocalToScreen{1.f};
    engine::Rect Rect;
    float Alpha = 1.f;
    bool Interactable = true;
    bool BlocksRaycasts = true;
    bool Clipped = false;
    engine::Rect Clip;  // screen pixels
    render::UiMask Mask;  // the innermost ui::Mask above (screen pixels)
    float PixelsPerUnit = 1.f;
    bool Drawn = true;    // false for the graphics of a Mask that hides them
};

void WalkCanvas(Canvas& _root, const std::function<void(Graphic&, const ElementState&)>& _visit);

// The point in the element's local space; false when the element is edge-on to the screen.
bool ScreenToLocal(const glm::mat4& _localToScreen, const glm::vec2& _screen, glm::vec2& _local);

} // namespace ui::detail
