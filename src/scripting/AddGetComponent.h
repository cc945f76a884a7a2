#pragma once
// AddGetComponent: the component redirection. Script code's SceneObject.AddComponent<T>()
// and GetComponent<T>() arrive here (the natives Engine.Native::SceneObject_AddComponent /
// SceneObject_GetComponent, installed once per process by Install):
//  - engine types (Engine.Transform, Engine.Collider) the ordinary way;
//  - script classes: AddComponent attaches a ScriptComponentAdaptor carrying a new instance
//    of T whose constructor is not run; the engine's lifecycle reaches it from then on;
//    GetComponent gives the instance of the first adaptor whose instance is exactly a T.
// The natives serve whichever registered domain the calling script runs in. Main thread only.
#include <memory>
#include <string_view>

#include "platform/script/ManagedObject.h"

namespace engine {
class SceneObject;
}
namespace script {
class ScriptDomain;
}

namespace TesselModule::Runtime::Cores::Common {

class AddGetComponent {
public:
    AddGetComponent() = delete;

    // Installs the two natives (idempotent).
    static void Install();
    // Lets the natives serve script code running in _domain; kept weakly.
    static void RegisterDomain(const std::shared_ptr<script::ScriptDomain>& _domain);
    // The registered domain the calling script runs in; script::ScriptError when none.
    static std::shared_ptr<script::ScriptDomain> CallingDomain();

    // The redirected calls. Null _target: engine::PreconditionError. A type that is neither
    // an engine component type nor a type of a loaded script module: script::ScriptError.
    static script::ManagedObject* AddComponent(const std::shared_ptr<script::ScriptDomain>& _domain,
                                               engine::SceneObject* _target, std::string_view _typeFullName);
    static script::ManagedObject* GetComponent(const std::shared_ptr<script::ScriptDomain>& _domain,
                                               engine::SceneObject* _target, std::string_view _typeFullName);
};

} // namespace TesselModule::Runtime::Cores::Common
