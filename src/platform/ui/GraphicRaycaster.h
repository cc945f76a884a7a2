#pragma once
// ui::GraphicRaycaster: on a canvas's object, reports the graphics of that canvas under a
// screen point: active and enabled graphics with RaycastTarget, not below a fade group that
// blocks no ray casts, inside their rectangle (and inside the masks above them), topmost
// (last drawn) first. Main thread.
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

class GraphicRaycaster : public engine::Behaviour {
    TESSEL_COMPONENT(GraphicRaycaster)
public:
    // Appends the hits at _screenPoint, topmost first.
    void Raycast(const glm::vec2& _screenPoint, std::vector<RaycastResult>& _results);
    std::vector<RaycastResult> Raycast(const glm::vec2& _screenPoint);

    // The scene's first active and enabled raycaster (hierarchy order), or null.
    static GraphicRaycaster* FindFirst();
};

} // namespace ui
