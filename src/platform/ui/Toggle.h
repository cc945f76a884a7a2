#pragma once
// ui::Toggle: an on/off control. A click (while interactable) flips IsOn, except that a toggle
// of a ToggleGroup that does not allow switching off stays on. Every change made through
// SetIsOn (clicks included) calls OnValueChanged with the new value; SetIsOnWithoutNotify
// changes the state without calling it. The optional Graphic (a check mark) is enabled while
// the toggle is on. Turning on a toggle of a group turns the group's other toggles off (each
// notifying). OnValueChanged's template bindings get their fixed Argument, not the value.
// Main thread.
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace ui {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
    TESSEL_COMPONENT(Toggle)
public:
    bool IsOn = false;  // template field; set at run time through SetIsOn
    engine::Ref<ui::Graphic> Graphic;
    engine::Ref<ToggleGroup> Group;
    UiEvent<bool> OnValueChanged;

    bool GetIsOn() const { return IsOn; }
    void SetIsOn(bool _on);
    void SetIsOnWithoutNotify(bool _on);
    void OnPointerClick(PointerEventData& _event) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Apply(bool _on, bool _notify);
};

// ui::ToggleGroup: at most one of its toggles is on; with AllowSwitchOff false a click does
// not turn the one that is on off.
class ToggleGroup : public engine::Behaviour {
    TESSEL_COMPONENT(ToggleGroup)
public:
    bool AllowSwitchOff = false;

    // The enabled toggles of the group that are on.
    std::vector<Toggle*> ActiveToggles() const;
    bool AnyTogglesOn() const { return !ActiveToggles().empty(); }
    void SetAllTogglesOff(bool _notify = true);

    // Toggle-internal.
    void Register(Toggle& _toggle);
    void Unregister(Toggle& _toggle);
    void NotifyToggleOn(Toggle& _toggle, bool _notify);

private:
    std::vector<engine::Ref<Toggle>> toggles;
};

} // namespace ui
