#pragma once
// xr::gestures::ARBaseGestureInteractable: the base of components that react to gestures.
// The interactor asks CanStartManipulationForGesture when a tap begins; an admitted tap ends
// with OnEndManipulation (check isCanceled). Main thread only.
#include "platform/engine/Behaviour.h"
#include "platform/xr/gestures/TapGesture.h"

namespace xr::gestures {

class ARBaseGestureInteractable : public engine::Behaviour {
public:
    virtual bool CanStartManipulationForGesture(const TapGesture& _gesture) { (void)_gesture; return false; }
    virtual void OnEndManipulation(const TapGesture& _gesture) { (void)_gesture; }

protected:
    ARBaseGestureInteractable() = default;
};

} // namespace xr::gestures
