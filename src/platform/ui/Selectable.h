#pragma once
// ui::Selectable: the base of the controls that take pointer input (buttons, toggles). A
// control reacts only while IsInteractable(): Interactable set, active and enabled, and every
// fade group above it interactable. A control takes the press of a pointer over it (so a
// drag handler above it, such as a pager, does not), and is pressed until it is released or
// a drag takes the press. Main thread.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/ui/PointerEvents.h"

namespace ui {

class Selectable : public engine::Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool Interactable = true;

    bool IsInteractable() const;
    void SetInteractable(bool _interactable) { Interactable = _interactable; }
    bool IsPressed() const { return pressed; }

    void OnPointerDown(PointerEventData& _event) override;
    void OnPointerUp(PointerEventData& _event) override;
    void OnDisable() override { pressed = false; }

    static void DescribeType(engine::TypeBuilder<Selectable>& _type);

protected:
    Selectable() = default;
    // "ui::Button 'Page/Play'" for log lines.
    std::string Describe(const char* _type) const;

private:
    bool pressed = false;
};

} // namespace ui
