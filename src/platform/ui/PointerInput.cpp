/*
 * Turns reported pointer positions into calls on the handler interfaces of the objects under them.
 * A pointer id goes through Press, Move and Release, while Hover and Leave follow a pointer that
 * need not be held. The press in progress lives in pointers and the objects a pointer is over in
 * entered, both keyed by pointer id. Handlers run in the middle of these methods and may call back
 * into them, so both maps are updated before the handlers that depend on them run, and a held
 * press is checked again afterwards.
 */
#include "platform/ui/PointerInput.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/detail/Guarded.h"
#include "platform/ui/GraphicRaycaster.h"

namespace ui {
namespace {

// Handler interfaces are not components themselves, so they are found by a cross cast. A disabled
// behaviour does not count, which lets FindHandler pass over its object and go on to an ancestor.
template <class I>
std::vector<I*> HandlersOn(engine::SceneObject& _object) {
    std::vector<I*> found;
    for (const auto& c : _object.Components()) {
        I* handler = dynamic_cast<I*>(c.get());
        if (!handler) continue;
        if (c->IsBehaviour() && !static_cast<engine::Behaviour*>(c.get())->IsActiveAndEnabled()) continue;
        found.push_back(handler);
    }
    return found;
}

// The object itself or its nearest ancestor that has a handler of I.
template <class I>
engine::SceneObject* FindHandler(engine::SceneObject* _object) {
    for (engine::Transform* t = _object ? _object->GetTransform() : nullptr; t; t = t->GetParent())
        if (!HandlersOn<I>(*t->GetSceneObject()).empty()) return t->GetSceneObject();
    return nullptr;
}

template <class I, class F>
void Execute(engine::SceneObject* _object, const char* _event, F&& _call) {
    if (!_object) return;
    std::vector<std::pair<I*, engine::Ref<engine::Component>>> handlers;
    for (const auto& c : _object->Components())
        if (I* handler = dynamic_cast<I*>(c.get());
            handler && (!c->IsBehaviour() || static_cast<engine::Behaviour*>(c.get())->IsActiveAndEnabled()))
            handlers.emplace_back(handler, c.get());
    // A handler may destroy its own object: the memory stays until the dispatch is over.
    engine::detail::CallbackScope scope;
    for (auto& [handler, component] : handlers) {
        if (!component) continue;  // destroyed by an earlier handler
        try {
            _call(*handler);
        } catch (...) {
            engine::detail::LogUnhandled(std::string("ui::PointerInput ") + _event);
        }
    }
}

// Whether the pointer's press is still the one held (a handler may release it, or release
// and press again).
bool Holds(const std::map<int, std::shared_ptr<PointerEventData>>& _pointers, int _pointerId,
           const std::shared_ptr<PointerEventData>& _held) {
    // Each press allocates its own data, so comparing pointers tells a new press under the same id
    // from the old one; the caller's reference keeps the old address from being reused.
    auto it = _pointers.find(_pointerId);
    return it != _pointers.end() && it->second == _held;
}

} // namespace

PointerInput::PointerInput(engine::Engine&) {}

PointerInput& PointerInput::Current() { return engine::Engine::Current().GetSubsystem<PointerInput>(); }

// Gathers the hits of the scene's raycasters in one list; Refresh and UpdateHover take its front
// entry as the object under the pointer.
std::vector<RaycastResult> PointerInput::RaycastAll(const glm::vec2& _position) const {
    std::vector<RaycastResult> results;
    for (GraphicRaycaster* raycaster : engine::SceneObject::FindObjectsOfType<GraphicRaycaster>())
        raycaster->Raycast(_position, results);
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& _a, const RaycastResult& _b) {
        if (_a.SortingOrder != _b.SortingOrder) return _a.SortingOrder > _b.SortingOrder;
        if (_a.SourceCanvas.Get() == _b.SourceCanvas.Get()) return _a.Depth > _b.Depth;
        return false;
    });
    return results;
}

// An id that was never reported gives (0, 0), which is also a real screen corner.
glm::vec2 PointerInput::GetPosition(int _pointerId) const {
    auto it = positions.find(_pointerId);
    return it == positions.end() ? glm::vec2(0.f) : it->second;
}

// Null unless the pointer is pressed. The map owns the data, so the result must not be kept past
// the release.
const PointerEventData* PointerInput::GetPointerData(int _pointerId) const {
    auto it = pointers.find(_pointerId);
    return it == pointers.end() ? nullptr : it->second.get();
}

void PointerInput::Refresh(PointerEventData& _data, const glm::vec2& _position) {
    // The delta is taken before Position is overwritten: from (100, 50) to (110, 45) it is (10,
    // -5). Press sets Position beforehand, so its delta is zero.
    _data.Delta = _position - _data.Position;
    _data.Position = _position;
    positions[_data.PointerId] = _position;
    const std::vector<RaycastResult> hits = RaycastAll(_position);
    _data.PointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

void PointerInput::ReportTouch(int _pointerId, const glm::vec2& _position, TouchPhase _phase) {
    auto it = touchOverInterface.find(_pointerId);
    // Press makes the entry, so a pointer that moves without being pressed raises nothing. The
    // stored flag says whether the press hit the interface and stays the same until the touch
    // ends, wherever it moves.
    if (it == touchOverInterface.end()) return;
    const Touch touch{_pointerId, _position, _phase, it->second};
    // Erased before the event is raised, so a listener that presses again gets an entry of its
    // own.
    if (_phase == TouchPhase::Ended) touchOverInterface.erase(it);
    try {
        TouchChanged.Raise(touch);
    } catch (...) {
        engine::detail::LogUnhandled("ui::PointerInput TouchChanged");
    }
}

// Compares the chain of objects now under the pointer, from the hit object up to its root, with
// the chain of the last call. With _over false the new chain is empty and everything entered is
// left. The event data is a copy of the held press, if there is one, so changes handlers make to
// it do not reach that press.
void PointerInput::UpdateHover(int _pointerId, const glm::vec2& _position, bool _over) {
    std::vector<engine::Ref<engine::SceneObject>> now;
    PointerEventData data;
    if (const PointerEventData* pressed = GetPointerData(_pointerId)) data = *pressed;
    data.PointerId = _pointerId;
    data.Position = _position;
    if (_over) {
        const std::vector<RaycastResult> hits = RaycastAll(_position);
        data.PointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
        if (engine::SceneObject* top = data.PointerCurrentRaycast.Object.Get())
            for (engine::Transform* t = top->GetTransform(); t; t = t->GetParent()) now.emplace_back(t->GetSceneObject());
    }
    // Copied, and the map updated, before any handler runs: a handler that moves the pointer then
    // compares against the new chain.
    const std::vector<engine::Ref<engine::SceneObject>> before = entered[_pointerId];
    if (now.empty()) entered.erase(_pointerId);
    else entered[_pointerId] = now;
    data.PointerEnter = now.empty() ? engine::Ref<engine::SceneObject>() : now.front();
    auto holds = [](const std::vector<engine::Ref<engine::SceneObject>>& _set, engine::SceneObject* _object) {
        return std::any_of(_set.begin(), _set.end(), [&](const auto& _r) { return _r.Get() == _object; });
    };
    // Exits run from the deepest object outwards and enters from the root inwards. Going from one
    // button to another in the same panel exits the first and enters the second; the panel is in
    // both chains and hears nothing.
    for (const auto& object : before)
        if (object.Get() && !holds(now, object.Get()))
            Execute<IPointerExitHandler>(object.Get(), "OnPointerExit", [&](IPointerExitHandler& _h) { _h.OnPointerExit(data); });
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (it->Get() && !holds(before, it->Get()))
            Execute<IPointerEnterHandler>(it->Get(), "OnPointerEnter", [&](IPointerEnterHandler& _h) { _h.OnPointerEnter(data); });
}

void PointerInput::Hover(glm::vec2 _position, int _pointerId) {
    engine::RequireMainThread("ui::PointerInput::Hover");
    // Marks the pointer as one that stays on screen without a press, like a mouse; Release reads
    // this to decide whether to keep what is entered.
    hovering[_pointerId] = true;
    if (IsPressed(_pointerId)) return Move(_position, _pointerId);
    positions[_pointerId] = _position;
    UpdateHover(_pointerId, _position, true);
}

// Ends the hover only: a held press stays held, and the last position is kept.
void PointerInput::Leave(int _pointerId) {
    engine::RequireMainThread("ui::PointerInput::Leave");
    hovering.erase(_pointerId);
    UpdateHover(_pointerId, GetPosition(_pointerId), false);
}

void PointerInput::Press(glm::vec2 _position, int _pointerId) {
    engine::RequireMainThread("ui::PointerInput::Press");
    if (IsPressed(_pointerId)) Release(_position, _pointerId);  // a press without its release
    UpdateHover(_pointerId, _position, true);  // a touch enters where it lands
    // Held here, so the data outlives a handler that releases the press.
    const auto held = std::make_shared<PointerEventData>();
    // Stored before OnPointerDown runs, so that a handler can already release this press.
    pointers[_pointerId] = held;
    PointerEventData& data = *held;
    data.PointerId = _pointerId;
    data.Position = data.PressPosition = _position;
    Refresh(data, _position);
    data.PointerPressRaycast = data.PointerCurrentRaycast;
    data.EligibleForClick = true;
    // Each press starts again at 1; repeated clicks are not added up.
    data.ClickCount = 1;
    engine::SceneObject* hit = data.PointerCurrentRaycast.Object.Get();
    engine::SceneObject* press = FindHandler<IPointerDownHandler>(hit);
    Execute<IPointerDownHandler>(press, "OnPointerDown", [&](IPointerDownHandler& _h) { _h.OnPointerDown(data); });
    if (!Holds(pointers, _pointerId, held)) return;  // a handler released it
    // An object that handles clicks but not presses must still count as pressed, or Release would
    // have nothing to click.
    if (!press) press = FindHandler<IPointerClickHandler>(hit);
    data.PointerPress = press;
    data.RawPointerPress = hit;
    data.PointerDrag = FindHandler<IDragHandler>(hit);
    touchOverInterface[_pointerId] = data.PointerPressRaycast.IsValid();
    ReportTouch(_pointerId, _position, TouchPhase::Began);
}

void PointerInput::Move(glm::vec2 _position, int _pointerId) {
    engine::RequireMainThread("ui::PointerInput::Move");
    auto it = pointers.find(_pointerId);
    if (it == pointers.end()) return Hover(_position, _pointerId);
    const std::shared_ptr<PointerEventData> held = it->second;
    PointerEventData& data = *held;
    Refresh(data, _position);
    engine::SceneObject* drag = data.PointerDrag.Get();
    // The distance is measured from the press, not from the last move, so slow drags add up: with
    // a threshold of 10, a press at (0, 0) starts dragging at (6, 8). That same move also sends
    // the first OnDrag.
    if (drag && !data.Dragging && glm::distance(_position, data.PressPosition) >= DragThreshold) {
        Execute<IBeginDragHandler>(drag, "OnBeginDrag", [&](IBeginDragHandler& _h) { _h.OnBeginDrag(data); });
        if (!Holds(pointers, _pointerId, held)) return;  // a handler released it
        data.Dragging = true;
        // A drag taken by another object, such as a list around a button, ends the button's press:
        // it gets OnPointerUp now and no click later. An object that handles both keeps its press
        // and can still be clicked.
        if (data.PointerPress.Get() != drag) {
            Execute<IPointerUpHandler>(data.PointerPress.Get(), "OnPointerUp", [&](IPointerUpHandler& _h) { _h.OnPointerUp(data); });
            if (!Holds(pointers, _pointerId, held)) return;
            data.EligibleForClick = false;
            data.PointerPress = nullptr;
            data.RawPointerPress = nullptr;
        }
    }
    // Fetched again because the handlers above may have destroyed the object.
    if (data.Dragging && (drag = data.PointerDrag.Get())) {
        Execute<IDragHandler>(drag, "OnDrag", [&](IDragHandler& _h) { _h.OnDrag(data); });
        if (!Holds(pointers, _pointerId, held)) return;
    }
    UpdateHover(_pointerId, _position, true);
    if (!Holds(pointers, _pointerId, held)) return;
    ReportTouch(_pointerId, _position, TouchPhase::Moved);
}

void PointerInput::Release(glm::vec2 _position, int _pointerId) {
    engine::RequireMainThread("ui::PointerInput::Release");
    auto it = pointers.find(_pointerId);
    // Without a press there is nobody to notify; only the position is recorded.
    if (it == pointers.end()) {
        positions[_pointerId] = _position;
        return;
    }
    // Copied because erasing the entry drops the map's hold on the data, which the handlers below
    // still need.
    PointerEventData data = *it->second;
    pointers.erase(it);  // handlers may press again
    Refresh(data, _position);
    engine::SceneObject* press = data.PointerPress.Get();
    Execute<IPointerUpHandler>(press, "OnPointerUp", [&](IPointerUpHandler& _h) { _h.OnPointerUp(data); });
    // A click needs the pressed object to be the nearest click handler under the point of release
    // as well, so sliding off a button before lifting does not click it.
    engine::SceneObject* clickHandler = FindHandler<IPointerClickHandler>(data.PointerCurrentRaycast.Object.Get());
    if (press && press == clickHandler && data.EligibleForClick)
        Execute<IPointerClickHandler>(press, "OnPointerClick", [&](IPointerClickHandler& _h) { _h.OnPointerClick(data); });
    if (data.Dragging)
        Execute<IEndDragHandler>(data.PointerDrag.Get(), "OnEndDrag", [&](IEndDragHandler& _h) { _h.OnEndDrag(data); });
    // A touch leaves everything as it lifts; a mouse stays over what is under it.
    if (!IsPressed(_pointerId)) UpdateHover(_pointerId, _position, hovering.count(_pointerId) != 0);
    ReportTouch(_pointerId, _position, TouchPhase::Ended);
}

void PointerInput::Click(const glm::vec2& _position, int _pointerId) {
    Press(_position, _pointerId);
    Release(_position, _pointerId);
}

void PointerInput::Drag(const glm::vec2& _from, const glm::vec2& _to, int _steps, int _pointerId) {
    // Checked before Press, so a bad count leaves no pointer held.
    if (_steps < 1) throw engine::PreconditionError("ui::PointerInput::Drag: _steps is " + std::to_string(_steps) + ", needs 1 or more");
    Press(_from, _pointerId);
    // Starts at 1 because Press already covers _from, and ends on _to: from (0, 0) to (100, 0) in
    // 4 steps moves to x = 25, 50, 75 and 100.
    for (int i = 1; i <= _steps; ++i)
        Move(_from + (_to - _from) * (static_cast<float>(i) / static_cast<float>(_steps)), _pointerId);
    Release(_to, _pointerId);
}

} // namespace ui
