#include "platform/ui/UiEvent.h"

namespace ui {

void MethodBinding::DescribeRecord(engine::RecordBuilder<MethodBinding>& _record) {
    _record.Field("Target", &MethodBinding::Target)
        .Field("Component", &MethodBinding::Component)
        .Field("Method", &MethodBinding::Method)
        .Field("Argument", &MethodBinding::Argument);
}

void MethodBinding::Invoke(const std::string& _source) const {
    engine::SceneObject* target = Target.Get();
    if (!target) return;
    engine::Component* component = target->GetComponent(Component);
    if (!component) {
        engine::Log::Error(_source + ": no component '" + Component + "' on '" + target->GetPath() + "'");
        return;
    }
    try {
        if (engine::CallMethod(*component, Method, Argument)) return;
        if (engine::CallMethod(*component, Method)) return;
    } catch (const std::exception& e) {
        engine::Log::Error("Unhandled exception in " + _source + ": " + e.what());
        return;
    }
    engine::Log::Error(_source + ": component '" + Component + "' of '" + target->GetPath() + "' has no method '" +
                       Method + "' registered by name");
}

} // namespace ui
