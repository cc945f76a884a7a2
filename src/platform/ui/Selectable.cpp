/*
 * Tracks whether a control is held down, and combines its own switch, its active state and the
 * canvas groups above it into one answer.
 */
#include "platform/ui/Selectable.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/CanvasGroup.h"

namespace ui {

void Selectable::DescribeType(engine::TypeBuilder<Selectable>& _type) {
    _type.Field("Interactable", &Selectable::Interactable);
}

bool Selectable::IsInteractable() const {
    return Interactable && IsActiveAndEnabled() && CanvasGroup::AllowsInteraction(*GetTransform());
}

// Decided once, at the press: becoming interactable later does not start one.
void Selectable::OnPointerDown(PointerEventData&) { pressed = IsInteractable(); }
void Selectable::OnPointerUp(PointerEventData&) { pressed = false; }

std::string Selectable::Describe(const char* _type) const {
    return std::string(_type) + " '" + GetSceneObject()->GetPath() + "'";
}

} // namespace ui
