#pragma once
// ScriptDragEvents: the interface toolkit's drag handler of a script component. Added next
// to a ScriptComponentAdaptor only when the script class defines OnBeginDrag, OnDrag or
// OnEndDrag, because being a drag handler changes the dispatch (the nearest drag handler
// takes the drag, and a press it takes from a button gets no click). Forwards the three
// events with their data to the adaptor; nothing once the adaptor is gone. Main thread only.
#include "platform/engine/Behaviour.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerEvents.h"

namespace TesselModule::Runtime::Cores::Common {

class ScriptComponentAdaptor;

class ScriptDragEvents : public engine::Behaviour, public ui::IBeginDragHandler, public ui::IDragHandler,
                         public ui::IEndDragHandler {
public:
    explicit ScriptDragEvents(ScriptComponentAdaptor& _adaptor);

    void OnBeginDrag(ui::PointerEventData& _event) override;
    void OnDrag(ui::PointerEventData& _event) override;
    void OnEndDrag(ui::PointerEventData& _event) override;

private:
    engine::Ref<ScriptComponentAdaptor> adaptor;
};

} // namespace TesselModule::Runtime::Cores::Common
