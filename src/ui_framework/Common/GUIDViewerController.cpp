/*
 * Turns pointer drags on a rectangle into page turns. Init has to run first: it fetches the
 * rectangle and the root canvas and derives the limits and the turn threshold that the drag
 * handlers read; until then CanDrag is false and drags do nothing. OnBeginDrag records the grip
 * offset, OnDrag moves the pager within the limits, and OnEndDrag picks the page and starts the
 * tween that reports it.
 */
#include "ui_framework/Common/GUIDViewerController.h"

#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/tween/UiTweens.h"
#include "platform/ui/Canvas.h"

namespace UI::Kiln_UIFramework::Runtime::Common {

namespace {

// Starts at the transform itself, so a canvas on the pager's own object counts too.
ui::Canvas* CanvasAbove(engine::Transform* _transform) {
    for (engine::Transform* t = _transform; t; t = t->GetParent())
        if (auto* found = t->GetSceneObject()->GetComponent<ui::Canvas>()) return found->GetRootCanvas();
    return nullptr;
}

} // namespace

void GUIDViewerController::DescribeType(engine::TypeBuilder<GUIDViewerController>& _type) {
    _type.Field("currentShowIndex", &GUIDViewerController::currentShowIndex)
        .Method("Init", &GUIDViewerController::Init);
}

void GUIDViewerController::Start() { Init(); }

void GUIDViewerController::Init() {
    auto* rect = dynamic_cast<engine::RectTransform*>(GetTransform());
    if (!rect)
        throw engine::PreconditionError("GUIDViewerController.Init: '" + GetSceneObject()->GetPath() +
                                        "' has no interface rectangle");
    ui::Canvas* root = CanvasAbove(rect);
    if (!root)
        throw engine::PreconditionError("GUIDViewerController.Init: '" + GetSceneObject()->GetPath() +
                                        "' is not under a canvas");
    self = rect;
    canvas = root;
    root->UpdateRootRect();  // the canvas follows the screen only when drawn or ray cast
    CanvasDetail = root->GetRectTransform();

    const float width = PageWidth();
    const size_t count = rect->GetChildCount();
    // A child without a rectangle is not moved but keeps its slot, since i and count include it.
    for (size_t i = 0; i < count; ++i)
        if (auto* page = dynamic_cast<engine::RectTransform*>(rect->GetChild(i)))
            page->SetAnchoredPosition({width * static_cast<float>(i), 0.f});
    minX = (1.f - static_cast<float>(count)) * width;
    maxX = 0.f;
    sensitivityX = static_cast<float>(static_cast<int>(width) / 5);

    if (!isInit) {
        if (Slided) Slided(currentShowIndex);
        isInit = true;
    }
}

bool GUIDViewerController::CanDrag() const {
    const engine::RectTransform* rect = self.Get();
    return rect && rect->GetChildCount() > 1 && CanvasDetail.Get();
}

float GUIDViewerController::PageWidth() const {
    const engine::RectTransform* detail = CanvasDetail.Get();
    return detail ? detail->GetSize().x : 0.f;
}

float GUIDViewerController::PointerX(const ui::PointerEventData& _eventData) const {
    const ui::Canvas* root = canvas.Get();
    // At scale 2 a screen x of 600 becomes 300 units; a scale of zero or less leaves x undivided.
    const float scale = root ? root->GetEffectiveScale() : 1.f;
    return scale > 0.f ? _eventData.Position.x / scale : _eventData.Position.x;
}

float GUIDViewerController::Rest() const { return -PageWidth() * static_cast<float>(currentShowIndex - 1); }

void GUIDViewerController::OnBeginDrag(ui::PointerEventData& _eventData) {
    if (!CanDrag()) return;
    snap.Kill();  // the finger takes the pager back from a snap still under way
    // With the pager at -1000 and the pointer at 300 this is -1300, so a pointer at 200 puts the
    // pager at -1100.
    offsetX = self->GetAnchoredPosition().x - PointerX(_eventData);
}

void GUIDViewerController::OnDrag(ui::PointerEventData& _eventData) {
    if (!CanDrag()) return;
    engine::RectTransform& rect = *self;
    glm::vec2 position = rect.GetAnchoredPosition();
    position.x = offsetX + PointerX(_eventData);
    if (position.x <= minX)
        position.x = minX;
    else if (position.x >= maxX)
        position.x = maxX;
    rect.SetAnchoredPosition(position);
}

void GUIDViewerController::OnEndDrag(ui::PointerEventData& _eventData) {
    (void)_eventData;
    if (!CanDrag()) return;
    const float width = PageWidth();
    const float rest = Rest();
    const float x = self->GetAnchoredPosition().x;
    int k = currentShowIndex;
    // At page 2 with width 1000, rest is -1000 and the threshold 200, so x = -1250 turns to page 3
    // and slides to -2000. With x held between minX and maxX, the first page cannot turn back nor
    // the last one forward.
    if (x > rest + sensitivityX)
        --k;
    else if (x < rest - sensitivityX)
        ++k;
    currentShowIndex = k;
    // The tween may outlive the pager, so the callback checks a Ref; k is copied so that it
    // reports this snap's page.
    engine::Ref<GUIDViewerController> pager(this);
    snap = tween::AnchorPosX(*self, width * static_cast<float>(1 - k), SNAP_DURATION).OnComplete([pager, k] {
        GUIDViewerController* alive = pager.Get();
        if (alive && alive->Slided) alive->Slided(k - 1);
    });
}

float GUIDViewerController::GoToNextPage() const { return Rest() + sensitivityX; }

float GUIDViewerController::GoToPrePage() const { return Rest() - sensitivityX; }

} // namespace UI::Kiln_UIFramework::Runtime::Common
