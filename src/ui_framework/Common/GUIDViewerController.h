#pragma once
// GUIDViewerController: a horizontal pager on a rectangle whose children are the pages. Init
// lays the children side by side one canvas width apart; a drag moves the pager with the
// pointer, held between the first and the last page, and its end snaps to the nearest page
// over 0.2 s (a drag of more than a fifth of the width turns one page), then calls Slided with
// the shown page's zero-based index. Pages are counted from 1 in currentShowIndex; 0 means
// "not snapped yet", so a fresh pager goes to page 1 on its first drag. A pager with fewer
// than two children ignores drags.
//
// Widths and positions are canvas units: W is the width of the root canvas's rectangle and
// the pointer's screen x is divided by the canvas scale, so the pages stay one W apart and
// follow the finger on any screen. Init runs in Start; pages call it again after they add or
// remove children. Main thread.
#include <functional>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "platform/tween/TweenHandle.h"
#include "platform/ui/PointerEvents.h"

namespace ui {
class Canvas;
}

namespace UI::Kiln_UIFramework::Runtime::Common {

class GUIDViewerController : public engine::Behaviour,
                             public ui::IBeginDragHandler,
                             public ui::IDragHandler,
                             public ui::IEndDragHandler {
    TESSEL_COMPONENT(GUIDViewerController)
public:
    static constexpr double SNAP_DURATION = 0.2;

    float minX = 0.f;          // (1 - child count) * W
    float maxX = 0.f;
    float offsetX = 0.f;       // pager x - pointer x at drag start
    float sensitivityX = 0.f;  // W / 5, integer division
    int currentShowIndex = 0;  // from 1; 0 before the first snap (templates may set it)
    engine::Ref<engine::RectTransform> self;
    engine::Ref<engine::RectTransform> CanvasDetail;
    std::function<void(int)> Slided;
    bool isInit = false;

    void Start() override;
    // Takes the rectangles, lays the children out and sets the limits; the first call reports
    // currentShowIndex through Slided. PreconditionError when the pager is not a rectangle
    // under a canvas.
    void Init();

    int GetCurrentIndex() const { return currentShowIndex - 1 > 0 ? currentShowIndex - 1 : 0; }

    void OnBeginDrag(ui::PointerEventData& _eventData) override;
    void OnDrag(ui::PointerEventData& _eventData) override;
    void OnEndDrag(ui::PointerEventData& _eventData) override;

    // The two snap thresholds of the current page: beyond GoToNextPage's value to the right a
    // drag turns back a page, beyond GoToPrePage's to the left it turns forward. Move nothing.
    float GoToNextPage() const;
    float GoToPrePage() const;

private:
    bool CanDrag() const;
    float PageWidth() const;
    float PointerX(const ui::PointerEventData& _eventData) const;
    float Rest() const;

    engine::Ref<ui::Canvas> canvas;
    tween::TweenHandle snap;
};

} // namespace UI::Kiln_UIFramework::Runtime::Common
