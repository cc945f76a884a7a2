#pragma once
// Pointer events of the interface: the event data handed to handlers, the ray cast result,
// and the handler interfaces a component implements to receive them (ui::PointerInput
// dispatches; see PointerInput.h for the rules). Positions are screen pixels, origin
// bottom-left. Handlers run on the main thread; the data is valid during the call only.
#include <glm/glm.hpp>

#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace ui {

class Graphic;
class Canvas;

struct RaycastResult {
    engine::Ref<engine::SceneObject> Object;  // the hit graphic's object
    engine::Ref<Graphic> Target;
    engine::Ref<Canvas> SourceCanvas;         // the root canvas
    int SortingOrder = 0;
    int Depth = 0;                            // draw order in the canvas: higher lies on top
    glm::vec2 ScreenPosition{0.f};
    bool IsValid() const { return !Object.IsNull(); }
};

struct PointerEventData {
    int PointerId = 0;
    glm::vec2 Position{0.f};
    glm::vec2 PressPosition{0.f};
    glm::vec2 Delta{0.f};  // since the previous event of this pointer
    bool Dragging = false;
    bool EligibleForClick = false;
    int ClickCount = 0;
    engine::Ref<engine::SceneObject> PointerPress;     // the object that received the press
    engine::Ref<engine::SceneObject> RawPointerPress;  // the object hit by the press
    engine::Ref<engine::SceneObject> PointerDrag;      // the object that receives drag events
    engine::Ref<engine::SceneObject> PointerEnter;     // the deepest object the pointer is over
    RaycastResult PointerCurrentRaycast;
    RaycastResult PointerPressRaycast;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& _event) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& _event) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& _event) = 0;
};
struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& _event) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& _event) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& _event) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& _event) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& _event) = 0;
};

} // namespace ui
