#pragma once
// ScriptEventData: the interface toolkit's event data as the scripts' managed records
// (Engine.PointerEventData, managed/src/EventData.cs): a fresh managed copy per event.
// Main thread only.
#include "platform/script/ManagedObject.h"

namespace script {
class ScriptDomain;
}
namespace ui {
struct PointerEventData;
}

namespace TesselModule::Runtime::Cores::Common {

class ScriptEventData {
public:
    ScriptEventData() = delete;
    static script::ManagedObject* ToManaged(script::ScriptDomain& _domain, const ui::PointerEventData& _event);
};

} // namespace TesselModule::Runtime::Cores::Common
