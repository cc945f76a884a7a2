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
//  - Enter/exit: the pointer is over the topmost hit's object and its ancestors. When that
//    set changes, the objects it lost get OnPointerExit (deepest first), then the objects
//    it gained get OnPointerEnter (outermost first). A mouse without buttons in the window
//    is a hover pointer (Hover, or Move without a press; Leave when it leaves the window):
//    it enters and exits as it moves and keeps its objects across a press and release. A
//    touch enters on its press, follows its moves, and exits everything on its release.
// Handlers are the components of the object implementing the interface (active and
// enabled behaviours), all of them, in component order. Buttons and toggles check their own
// interactability. A handler that throws is logged ("Unhandled exception in ui::PointerInput
// <event>: ...") and the dispatch goes on.
//
// Touch report: after the interface dispatch of each Press, Move (while pressed) and Release,
// TouchChanged reports the pointer as a Touch (Began, Moved, Ended), for input outside the
// interface (gestures). OverInterface tells whether the press that began the touch hit an
// interface element (RaycastAll not empty); it stays as it was for the touch's moves and end.
// Hover moves and releases without a press report nothing. A subscriber that throws is logged
// ("Unhandled exception in ui::PointerInput TouchChanged: ...").
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

enum class TouchPhase { Began, Moved, Ended };

struct Touch {
    int PointerId = 0;
    glm::vec2 Position{0.f};
    TouchPhase Phase = TouchPhase::Began;
    bool OverInterface = false;
};

class PointerInput final : public engine::EngineSubsystem {
public:
    explicit PointerInput(engine::Engine& _engine);
    static PointerInput& Current();

    float DragThreshold = 10.f;

    // Raised on the main thread; the Touch is valid during the call only.
    engine::Event<const Touch&> TouchChanged;

    // Positions are taken by value: a handler may pass its own event's position, which these
    // calls may free.
    void Press(glm::vec2 _position, int _pointerId = 0);
    void Move(glm::vec2 _position, int _pointerId = 0);
    void Release(glm::vec2 _position, int _pointerId = 0);
    // A pointer without a press (the window's mouse) at _position: enters and exits the
    // objects under it (a pressed pointer moves as Move). Move without a press does the same.
    void Hover(glm::vec2 _position, int _pointerId = 0);
    // The hover pointer left the window: exits everything it is over.
    void Leave(int _pointerId = 0);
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
    void ReportTouch(int _pointerId, const glm::vec2& _position, TouchPhase _phase);
    // Enters and exits to the objects under _position (none when !_over).
    void UpdateHover(int _pointerId, const glm::vec2& _position, bool _over);

    std::map<int, std::shared_ptr<PointerEventData>> pointers;  // shared: a dispatch holds its data
    std::map<int, glm::vec2> positions;
    std::map<int, bool> touchOverInterface;  // per pressed pointer: its press hit the interface
    std::map<int, std::vector<engine::Ref<engine::SceneObject>>> entered;  // per pointer, deepest first
    std::map<int, bool> hovering;  // pointers moved without a press (kept over objects on release)
};

} // namespace ui
