#pragma once
// ui::Button: a control that calls OnClick when clicked (a press and release on it, see
// PointerInput.h) while it is interactable. OnClick's template form is a list of method
// bindings (UiEvent.h); code adds listeners. Needs a raycast-target graphic on its object or
// below it to be hit. Main thread.
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace ui {

class Button : public Selectable, public IPointerClickHandler {
    TESSEL_COMPONENT(Button)
public:
    UiEvent<> OnClick;

    // Calls OnClick as a click would (nothing when not interactable).
    void Click();
    void OnPointerClick(PointerEventData& _event) override;
};

} // namespace ui
