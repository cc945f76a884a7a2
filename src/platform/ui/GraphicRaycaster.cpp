/*
 * Collects the graphics under a screen point by walking the canvas tree and testing each graphic
 * in its own local space. The walk starts at the root canvas even when the raycaster sits on a
 * nested one, so depths from both are comparable.
 */
#include "platform/ui/GraphicRaycaster.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/detail/CanvasWalk.h"

namespace ui {

void GraphicRaycaster::DescribeType(engine::TypeBuilder<GraphicRaycaster>&) {}

void GraphicRaycaster::Raycast(const glm::vec2& _screenPoint, std::vector<RaycastResult>& _results) {
    if (!IsActiveAndEnabled()) return;
    Canvas* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsEnabled()) return;
    Canvas* root = canvas->GetRootCanvas();
    const size_t first = _results.size();
    int depth = 0;
    detail::WalkCanvas(*root, [&](Graphic& _graphic, const detail::ElementState& _state) {
        // Counted before any filter, so Depth is the place among all visited graphics, not among
        // hits. If the second of three is no target, the hits have depths 2 and 0.
        const int order = depth++;
        if (!_graphic.RaycastTarget || !_state.BlocksRaycasts) return;
        // A raycaster on a nested canvas reports only graphics at or below that canvas, though the
        // walk covers the whole root.
        if (canvas != root && !_graphic.GetTransform()->IsChildOf(*canvas->GetTransform())) return;
        if (_state.Clipped && !_state.Clip.Contains(_screenPoint)) return;
        glm::vec2 local;
        if (!detail::ScreenToLocal(_state.LocalToScreen, _screenPoint, local) || !_graphic.HitTest(local, _state.Rect))
            return;
        RaycastResult hit;
        hit.Object = _graphic.GetSceneObject();
        hit.Target = &_graphic;
        hit.SourceCanvas = root;
        hit.SortingOrder = root->SortingOrder;
        hit.Depth = order;
        hit.ScreenPosition = _screenPoint;
        _results.push_back(std::move(hit));
    });
    // The walk yields hits in drawing order; reversing puts the topmost first. Results that were
    // in the vector before the call keep their places.
    std::reverse(_results.begin() + static_cast<std::ptrdiff_t>(first), _results.end());
}

std::vector<RaycastResult> GraphicRaycaster::Raycast(const glm::vec2& _screenPoint) {
    std::vector<RaycastResult> results;
    Raycast(_screenPoint, results);
    return results;
}

GraphicRaycaster* GraphicRaycaster::FindFirst() { return engine::SceneObject::FindObjectOfType<GraphicRaycaster>(); }

} // namespace ui
