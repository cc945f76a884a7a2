/*
 * Turns a pointer click or a direct Click() into one OnClick invocation, dropped while the button
 * is not interactable.
 */
#include "platform/ui/Button.h"

namespace ui {

void Button::DescribeType(engine::TypeBuilder<Button>& _type) {
    _type.Base<Selectable>().Field("OnClick", &Button::OnClick).Method("Click", &Button::Click);
}

void Button::Click() {
    if (IsInteractable()) OnClick.Invoke(Describe("ui::Button") + " OnClick");
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

} // namespace ui
