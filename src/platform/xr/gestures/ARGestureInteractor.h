#pragma once
// xr::gestures::ARGestureInteractor: turns touches (ui::PointerInput's touch reports) into
// tap gestures while enabled and offers each to the active, enabled interactables
// (ARBaseGestureInteractable) in scene order: every interactable whose
// CanStartManipulationForGesture admits the tap follows it and gets OnEndManipulation when it
// ends (also when cancelled). Touches that begin over an interface element are not gestures.
// Lives on the AR camera's object (its camera casts the target rays). Main thread only.
#include <cstdint>
#include <map>

#include <glm/glm.hpp>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/xr/gestures/TapGesture.h"

namespace ui {
struct Touch;
}

namespace xr::gestures {

class ARGestureInteractor : public engine::Behaviour {
    TESSEL_COMPONENT(ARGestureInteractor)
public:
    static constexpr double MaxTapSeconds = 0.3;
    static constexpr float SlopPixels = 20.f;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;  // cancels taps held too long

private:
    struct Pending;
    void OnTouch(const ui::Touch& _touch);
    void Begin(const ui::Touch& _touch);
    // Ends the finger's gesture: a tap when _endPosition (the touch ended) is within the
    // limits, else, or without one, cancelled.
    void End(int _fingerId, const glm::vec2* _endPosition);
    void Finish(Pending* _gesture);  // takes ownership; calls the admitted interactables

    uint64_t touchSubscription = 0;  // non-zero while subscribed to the touch report
    std::map<int, Pending*> pending;  // owned; emptied by OnDisable, which precedes destruction
};

} // namespace xr::gestures
