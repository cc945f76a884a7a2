/*
 * Keeps a toggle's state, its mark and its group in step. Both setters and clicks go through
 * Apply, which stores the value, updates the mark, lets the group turn the others off and then
 * raises the event. A group knows a toggle only between its OnEnable and OnDisable.
 */
#include "platform/ui/Toggle.h"

#include <algorithm>

namespace ui {

void Toggle::DescribeType(engine::TypeBuilder<Toggle>& _type) {
    _type.Base<Selectable>()
        .Field("IsOn", &Toggle::IsOn)
        .Field("Graphic", &Toggle::Graphic)
        .Field("Group", &Toggle::Group)
        .Field("OnValueChanged", &Toggle::OnValueChanged);
}

void Toggle::Awake() {
    if (ui::Graphic* mark = Graphic.Get()) mark->SetEnabled(IsOn);
}

void Toggle::OnEnable() {
    if (ToggleGroup* group = Group.Get()) {
        group->Register(*this);
        // A toggle switched on while disabled did not tell its group, so it does so here, without
        // events. When several are on, the one enabled last stays on.
        if (IsOn) group->NotifyToggleOn(*this, false);
    }
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (ToggleGroup* group = Group.Get()) group->Unregister(*this);
}

void Toggle::SetIsOn(bool _on) { Apply(_on, true); }
void Toggle::SetIsOnWithoutNotify(bool _on) { Apply(_on, false); }

void Toggle::Apply(bool _on, bool _notify) {
    // Setting the current value again raises no event.
    if (IsOn == _on) return;
    IsOn = _on;
    if (ui::Graphic* mark = Graphic.Get()) mark->SetEnabled(_on);
    // IsOn is already stored, so listeners see the new state, and the others' off events come
    // before this toggle's on event.
    if (ToggleGroup* group = Group.Get(); group && _on && IsActiveAndEnabled()) group->NotifyToggleOn(*this, _notify);
    if (_notify) OnValueChanged.Invoke(Describe("ui::Toggle") + " OnValueChanged", _on);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    ToggleGroup* group = Group.Get();
    // Only clicks are held back; SetIsOn(false) from code can still leave the group with none on.
    if (IsOn && group && !group->AllowSwitchOff && IsActiveAndEnabled()) return;
    SetIsOn(!IsOn);
}

void ToggleGroup::DescribeType(engine::TypeBuilder<ToggleGroup>& _type) {
    _type.Field("AllowSwitchOff", &ToggleGroup::AllowSwitchOff);
}

void ToggleGroup::Register(Toggle& _toggle) {
    std::erase_if(toggles, [](const engine::Ref<Toggle>& _t) { return _t.IsNull(); });
    if (std::find(toggles.begin(), toggles.end(), engine::Ref<Toggle>(&_toggle)) == toggles.end())
        toggles.emplace_back(&_toggle);
}

void ToggleGroup::Unregister(Toggle& _toggle) {
    std::erase_if(toggles, [&](const engine::Ref<Toggle>& _t) { return _t.IsNull() || _t.Get() == &_toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle& _toggle, bool _notify) {
    // Iterates over a copy because a listener may enable or disable toggles, which changes the
    // list.
    for (const engine::Ref<Toggle>& ref : std::vector<engine::Ref<Toggle>>(toggles)) {
        Toggle* other = ref.Get();
        if (!other || other == &_toggle) continue;
        if (_notify) other->SetIsOn(false);
        else other->SetIsOnWithoutNotify(false);
    }
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const engine::Ref<Toggle>& ref : toggles)
        if (Toggle* t = ref.Get(); t && t->IsOn) on.push_back(t);
    return on;
}

void ToggleGroup::SetAllTogglesOff(bool _notify) {
    for (Toggle* t : ActiveToggles()) {
        if (_notify) t->SetIsOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
}

} // namespace ui
