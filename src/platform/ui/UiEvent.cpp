/*
 * Resolves a template binding by name at each call instead of caching it: FindComponent looks up
 * the component on the target, then CallByName tries the method. InvokeWith uses the same two
 * steps when no method takes the event's own arguments.
 */
#include "platform/ui/UiEvent.h"

namespace ui {

void MethodBinding::DescribeRecord(engine::RecordBuilder<MethodBinding>& _record) {
    _record.Field("Target", &MethodBinding::Target)
        .Field("Component", &MethodBinding::Component)
        .Field("Method", &MethodBinding::Method)
        .Field("Argument", &MethodBinding::Argument);
}

engine::Component* MethodBinding::FindComponent(const std::string& _source) const {
    engine::SceneObject* target = Target.Get();
    if (!target) return nullptr;
    engine::Component* component = target->GetComponent(Component);
    if (!component) engine::Log::Error(_source + ": no component '" + Component + "' on '" + target->GetPath() + "'");
    return component;
}

void MethodBinding::Invoke(const std::string& _source) const {
    if (engine::Component* component = FindComponent(_source)) CallByName(*component, _source);
}

void MethodBinding::CallByName(engine::Component& _component, const std::string& _source) const {
    try {
        // The string version goes first, so a method registered both ways gets Argument, even when
        // that is empty.
        if (engine::CallMethod(_component, Method, Argument)) return;
        if (engine::CallMethod(_component, Method)) return;
    } catch (const std::exception& e) {
        engine::Log::Error("Unhandled exception in " + _source + ": " + e.what());
        // The method was found and threw, so it must not be reported below as missing.
        return;
    }
    engine::Log::Error(_source + ": component '" + Component + "' of '" + _component.GetSceneObject()->GetPath() +
                       "' has no method '" + Method + "' registered by name");
}

} // namespace ui
