#pragma once
// ui::PointerInput: the interface's pointer dispatcher, an engine subsystem fed by the
// window (mouse and touches) or a scripted tour. Positions are screen pixels with the
// origin at the bottom-left (a window flips its y). Each call dispatches at once, on the
// main thread, to the objects under the pointer as the active raycasters see them
// (RaycastAll: every active GraphicRaycaster; higher SortingOrder first, then topmost).
//
// Rules, per pointer id:
//  - Press: the topmost hit's object is searched upwards (itself, then its ancestors) for
//    an IPointerDownHandler, which gets OnPointerDown; the press goes to that object, else
//    to the first with an IPointerClickHandler. The drag target is the first object upwards
//    with an IDragHandler.
//  - Move while pressed: once the pointer is DragThreshold pixels from the press position
//    the drag target gets OnBeginDrag (and the press, when it is another object, gets
//    OnPointerUp and no click follows); while dragging, each move sends OnDrag.
//  - Release: OnPointerUp to the press; OnPointerClick to it when it is also the click
//    handler above the object under the release and no drag took the press; then OnEndDrag
//    to the drag target when dragging.
// Handlers are the components of the object implementing the interface (active and
// enabled behaviours), all of them, in component order. Buttons and toggles check their own
// interactability. A handler that throws is logged ("Unhandled exception in ui::PointerInput
// <event>: ...") and the dispatch goes on.
#include <map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Engine.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

class PointerInput final : public engine::EngineSubsystem {
public:
    explicit PointerInput(engine::Engine& _engine);
    static PointerInput& Current();

    float DragThreshold = 10.f;

    void Press(const glm::vec2& _position, int _pointerId = 0);
    void Move(const glm::vec2& _position, int _pointerId = 0);
    void Release(const glm::vec2& _position, int _pointerId = 0);
    // Scripted input: a press and release at one point; a press, _steps moves along the
    // line and a release at _to.
    void Click(const glm::vec2& _position, int _pointerId = 0);
    void Drag(const glm::vec2& _from, const glm::vec2& _to, int _steps = 4, int _pointerId = 0);

    // Everything under the point, first the topmost of the highest canvas.
    std::vector<RaycastResult> RaycastAll(const glm::vec2& _position) const;

    bool IsPressed(int _pointerId = 0) const { return pointers.count(_pointerId) != 0; }
    // The last position seen for the pointer ((0, 0) before any).
    glm::vec2 GetPosition(int _pointerId = 0) const;
    // The event data of a pressed pointer, or null.
    const PointerEventData* GetPointerData(int _pointerId = 0) const;

private:
    void Refresh(PointerEventData& _data, const glm::vec2& _position);

    std::map<int, PointerEventData> pointers;
    std::map<int, glm::vec2> positions;
};

} // namespace ui
