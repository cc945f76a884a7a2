/*
 * Receives drag events from the interface toolkit and passes each to the adaptor given at
 * construction, if that adaptor still exists and is active and enabled. It does not look at which
 * drag methods the script defines; the adaptor sorts that out per event.
 */
#include "scripting/ScriptDragEvents.h"

#include "scripting/ScriptComponentAdaptor.h"

namespace TesselModule::Runtime::Cores::Common {

ScriptDragEvents::ScriptDragEvents(ScriptComponentAdaptor& _adaptor) : adaptor(&_adaptor) {}

// The adaptor's own enabled state counts, as for every handler the toolkit calls.
void ScriptDragEvents::OnBeginDrag(ui::PointerEventData& _event) {
    if (ScriptComponentAdaptor* target = adaptor.Get(); target && target->IsActiveAndEnabled()) target->OnBeginDrag(_event);
}
void ScriptDragEvents::OnDrag(ui::PointerEventData& _event) {
    if (ScriptComponentAdaptor* target = adaptor.Get(); target && target->IsActiveAndEnabled()) target->OnDrag(_event);
}
void ScriptDragEvents::OnEndDrag(ui::PointerEventData& _event) {
    if (ScriptComponentAdaptor* target = adaptor.Get(); target && target->IsActiveAndEnabled()) target->OnEndDrag(_event);
}

} // namespace TesselModule::Runtime::Cores::Common
