/*
 * Copies one native pointer event into a new managed Engine.PointerEventData, finding each field
 * by name. ToManaged writes plain values through SetField and scene objects through SetObject,
 * which requests a managed handle object for them first. Because the record is a copy, a script
 * that changes its fields does not change the native event.
 */
#include "scripting/ScriptEventData.h"

#include "platform/script/ScriptDomain.h"
#include "platform/script/ValueTypes.h"
#include "platform/script/detail/Mono.h"
#include "platform/ui/PointerEvents.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {

// A name the managed class does not have is skipped without a message, so a field renamed on the
// managed side would simply stay unset.
void SetField(MonoObject* _object, const char* _field, void* _value) {
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(_object), _field);
    if (field) mono_field_set_value(_object, field, _value);
}

void SetObject(script::ScriptDomain& _domain, MonoObject* _object, const char* _field,
               const engine::Ref<engine::SceneObject>& _value) {
    SetField(_object, _field, _domain.NewObjectHandle("Engine.SceneObject", _value.Get()));
}

} // namespace

script::ManagedObject* ScriptEventData::ToManaged(script::ScriptDomain& _domain, const ui::PointerEventData& _event) {
    MonoObject* data = _domain.NewObject("Engine.PointerEventData");
    // SetField takes an address and Mono reads as many bytes as the field's type needs, so values
    // are first copied to locals with the managed layout.
    int32_t pointerId = _event.PointerId;
    int32_t clickCount = _event.ClickCount;
    MonoBoolean dragging = _event.Dragging;
    script::Vector2 position{_event.Position.x, _event.Position.y};
    script::Vector2 pressPosition{_event.PressPosition.x, _event.PressPosition.y};
    script::Vector2 delta{_event.Delta.x, _event.Delta.y};
    SetField(data, "pointerId", &pointerId);
    SetField(data, "position", &position);
    SetField(data, "pressPosition", &pressPosition);
    SetField(data, "delta", &delta);
    SetField(data, "dragging", &dragging);
    SetField(data, "clickCount", &clickCount);
    SetObject(_domain, data, "pointerPress", _event.PointerPress);
    SetObject(_domain, data, "pointerDrag", _event.PointerDrag);
    SetObject(_domain, data, "pointerEnter", _event.PointerEnter);
    return data;
}

} // namespace TesselModule::Runtime::Cores::Common
