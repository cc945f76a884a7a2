/*
 * Serves script calls that add or fetch a component on a scene object by managed type name. Each
 * native turns an instance id into a scene object, finds the registered script domain the call
 * runs in, and passes both to the public AddComponent or GetComponent, which C++ code can also
 * call directly. Names in the engine table win; other names must be script classes, whose
 * instances are carried by ScriptComponentAdaptor components. A domain has to pass through
 * RegisterDomain before scripts in it can use the natives, and the domain map is shared without a
 * lock.
 */
#include "scripting/AddGetComponent.h"

#include <map>
#include <string>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/object.h>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Collider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/script/InternalCalls.h"
#include "platform/script/ObjectHandles.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/ScriptError.h"
#include "scripting/ScriptComponentAdaptor.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {

// Engine component types script code can name, by managed full name.
struct EngineComponentType {
    std::string_view ManagedName;
    engine::Component* (*Get)(engine::SceneObject&);
    engine::Component* (*Add)(engine::SceneObject&);  // null: cannot be added
};

// Searched by exact, case-sensitive name before script classes are considered, so a script type
// that bears one of these names is not reached. A row whose Add is null can still be fetched.
const EngineComponentType kEngineTypes[] = {
    {"Engine.Transform", [](engine::SceneObject& _o) -> engine::Component* { return _o.GetTransform(); },
     [](engine::SceneObject& _o) -> engine::Component* { return _o.GetTransform(); }},  // every object has one
    {"Engine.Collider", [](engine::SceneObject& _o) -> engine::Component* { return _o.GetComponent<physics::Collider>(); },
     nullptr},
    {"Engine.ParticleSystem",
     [](engine::SceneObject& _o) -> engine::Component* { return _o.GetComponent<render::ParticleSystem>(); }, nullptr},
    {"Engine.MeshRenderer",
     [](engine::SceneObject& _o) -> engine::Component* { return _o.GetComponent<render::MeshRenderer>(); }, nullptr},
    {"Engine.Animator", [](engine::SceneObject& _o) -> engine::Component* { return _o.GetComponent<anim::Animator>(); },
     nullptr},
};

const EngineComponentType* FindEngineType(std::string_view _name) {
    for (const auto& type : kEngineTypes)
        if (type.ManagedName == _name) return &type;
    return nullptr;
}

// Keyed by Mono's raw domain pointer because that is what mono_domain_get yields inside a native
// call. The entries are weak, so a script domain can be destroyed while it is still listed here.
std::map<MonoDomain*, std::weak_ptr<script::ScriptDomain>>& Domains() {
    static std::map<MonoDomain*, std::weak_ptr<script::ScriptDomain>> domains;
    return domains;
}

std::shared_ptr<script::ScriptDomain> CurrentDomain() {
    auto found = Domains().find(mono_domain_get());
    auto domain = found == Domains().end() ? nullptr : found->second.lock();
    // Three cases end in the same error: the domain was not registered, its host object is gone,
    // or the host exists but was disposed.
    if (!domain || domain->IsDisposed()) throw script::ScriptError("no script host serves the calling script domain");
    return domain;
}

// The API assembly is asked first because its types must not be attached through an adaptor, even
// when the domain also knows them by name.
bool IsScriptClass(const script::ScriptDomain& _domain, std::string_view _name) {
    return !_domain.ApiAssembly().HasType(_name) && _domain.HasType(_name);
}

// The natives: C++ failures become managed exceptions raised after every C++ local is gone.
template <class Redirect>
MonoObject* Redirected(int32_t _id, MonoString* _typeFullName, Redirect _redirect) {
    MonoException* pending = nullptr;
    try {
        // The id is resolved before the domain is looked up, so an id without a live scene object
        // gives a null reference exception even when no domain is registered.
        if (auto* target = script::ObjectHandles::ResolveAs<engine::SceneObject>(_id))
            return _redirect(CurrentDomain(), target, script::ToStdString(reinterpret_cast<MonoObject*>(_typeFullName)));
        pending = mono_get_exception_null_reference();
    } catch (const std::exception& _error) {
        // The message is copied into a managed string here, while the caught exception that owns
        // the text still exists.
        pending = mono_get_exception_invalid_operation(_error.what());
    }
    // Mono leaves this frame without running C++ destructors. Raising inside the try block would
    // leak the type name string and the shared domain pointer, so only the raw exception pointer
    // is carried down to this point.
    mono_raise_exception(pending);
    __builtin_unreachable();
}

MonoObject* NativeAddComponent(int32_t _id, MonoString* _typeFullName) {
    return Redirected(_id, _typeFullName, [](const auto& _domain, auto* _target, const std::string& _type) {
        return AddGetComponent::AddComponent(_domain, _target, _type);
    });
}

MonoObject* NativeGetComponent(int32_t _id, MonoString* _typeFullName) {
    return Redirected(_id, _typeFullName, [](const auto& _domain, auto* _target, const std::string& _type) {
        return AddGetComponent::GetComponent(_domain, _target, _type);
    });
}

// The natives turn an unresolved id into a managed exception before they get this far, so this
// check matters to C++ callers of the public methods.
void RequireTarget(engine::SceneObject* _target, std::string_view _operation, std::string_view _type) {
    if (!_target)
        throw engine::PreconditionError(std::string(_operation) + "<" + std::string(_type) + ">: the scene object is null");
}

} // namespace

void AddGetComponent::Install() {
    // The static's initializer runs on the first call only, so later calls do not register the two
    // names again.
    static const bool installed = [] {
        script::InternalCalls::Add("Engine.Native::SceneObject_AddComponent", reinterpret_cast<const void*>(&NativeAddComponent));
        script::InternalCalls::Add("Engine.Native::SceneObject_GetComponent", reinterpret_cast<const void*>(&NativeGetComponent));
        return true;
    }();
    (void)installed;
}

void AddGetComponent::RegisterDomain(const std::shared_ptr<script::ScriptDomain>& _domain) {
    auto& domains = Domains();
    // Drops entries of destroyed domains so the map does not grow with every domain that comes and
    // goes. The assignment below also replaces an old entry if Mono reuses a domain address.
    std::erase_if(domains, [](const auto& _entry) { return _entry.second.expired(); });
    domains[_domain->Raw()] = _domain;
}

std::shared_ptr<script::ScriptDomain> AddGetComponent::CallingDomain() { return CurrentDomain(); }

script::ManagedObject* AddGetComponent::AddComponent(const std::shared_ptr<script::ScriptDomain>& _domain,
                                                     engine::SceneObject* _target, std::string_view _typeFullName) {
    RequireTarget(_target, "AddComponent", _typeFullName);
    if (const EngineComponentType* type = FindEngineType(_typeFullName)) {
        if (!type->Add) throw script::ScriptError("AddComponent<" + std::string(_typeFullName) + ">: the type cannot be added");
        // For Engine.Transform this wraps the transform the object already has; nothing new is
        // attached.
        return _domain->NewObjectHandle(_typeFullName, type->Add(*_target));
    }
    if (!IsScriptClass(*_domain, _typeFullName))
        throw script::ScriptError("AddComponent<" + std::string(_typeFullName) + ">: not a component type");
    // The engine's Awake and OnEnable (now, or at the first activation) find the instance there.
    return _target->AddComponent<ScriptComponentAdaptor>(_domain, std::string(_typeFullName))->Instance();
}

script::ManagedObject* AddGetComponent::GetComponent(const std::shared_ptr<script::ScriptDomain>& _domain,
                                                     engine::SceneObject* _target, std::string_view _typeFullName) {
    RequireTarget(_target, "GetComponent", _typeFullName);
    if (const EngineComponentType* type = FindEngineType(_typeFullName))
        return _domain->NewObjectHandle(_typeFullName, type->Get(*_target));
    // An unknown name counts as "no such component" and gives null, while AddComponent throws for
    // the same name.
    if (!IsScriptClass(*_domain, _typeFullName)) return nullptr;
    // The domain must match because a managed object of one domain cannot be handed to script code
    // in another. The type name must be equal, so asking for a base class does not find an
    // instance of a derived one.
    for (ScriptComponentAdaptor* adaptor : _target->GetComponents<ScriptComponentAdaptor>())
        if (adaptor->Domain() == _domain.get() && adaptor->Instance() && adaptor->InstanceTypeName() == _typeFullName)
            return adaptor->Instance();
    return nullptr;
}

} // namespace TesselModule::Runtime::Cores::Common
