/*
 * Checks script delegates against a fixed list of parameter shapes and converts engine arguments
 * into managed ones, and in the other direction wraps engine callbacks for scripts. Fit guards the
 * first path: it runs once when ToDelegate builds the callback, and the Box functions then run on
 * each call. On the second path ToManaged stores the callback under a number and gives managed
 * code only that number, which comes back through InvokeNativeCallback. The callback table is
 * shared by all domains and has no lock.
 */
#include "scripting/DelegateShapes.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Texture.h"
#include "platform/script/InternalCalls.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/detail/Mono.h"
#include "scripting/ScriptEventData.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {

// The shapes script delegates may take where engine callbacks are expected.
const std::vector<std::vector<std::string_view>> kShapes = {
    {"Engine.BaseEventData"},                  // the interface's callback with event data
    {"Engine.SceneObject"},
    {"System.String"},
    {"System.Byte[]"},
    {"System.String", "Engine.Texture2D"},
    {"Engine.Texture2D"},
    {"System.String", "Engine.SceneObject"},
    {"System.String", "Engine.Transform"},
    {"System.Int32", "Engine.SceneObject"},
    {},                                        // the interface's argument-less callback
};

std::string Join(const std::vector<std::string>& _names) {
    std::string text;
    for (const auto& name : _names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The parameter type names of a delegate's Invoke; "!" when it does not return void.
std::vector<std::string> SignatureOf(MonoObject* _delegate) {
    // Works only on a delegate object, since the parameters are read from its class's Invoke
    // method. Fit therefore builds the ScriptCallback, which rejects anything else, before calling
    // this.
    MonoMethodSignature* signature = mono_method_signature(mono_get_delegate_invoke(mono_object_get_class(_delegate)));
    std::vector<std::string> names;
    void* iterator = nullptr;
    while (MonoType* type = mono_signature_get_params(signature, &iterator)) {
        char* name = mono_type_get_name(type);
        // The string takes a copy, because Mono allocates the name and expects the caller to free
        // it.
        names.emplace_back(name);
        mono_free(name);
    }
    // No registered shape contains "!", so the extra entry makes the comparison in Fit fail. A
    // delegate that takes a string and returns an int yields {"System.String", "!"}, which does
    // not equal {"System.String"}.
    if (mono_type_get_type(mono_signature_get_return_type(signature)) != MONO_TYPE_VOID) names.emplace_back("!");
    return names;
}

struct NativeCallback {
    // Weak, so a stored callback does not keep its script domain loaded; ToManaged uses it to find
    // entries that can go.
    std::weak_ptr<script::ScriptDomain> Domain;
    engine::Delegate<void()> Callback;
};
std::map<int64_t, NativeCallback>& NativeCallbacks() {
    static std::map<int64_t, NativeCallback> callbacks;
    return callbacks;
}

void InvokeNativeCallback(int64_t _id) {
    MonoException* pending = nullptr;
    try {
        auto found = NativeCallbacks().find(_id);
        if (found == NativeCallbacks().end()) throw engine::PreconditionError("the engine callback is gone");
        // A nested ToManaged call may also erase this entry if its domain was disposed meanwhile,
        // so the call must not run on the stored object.
        engine::Delegate<void()> callback = found->second.Callback;  // the call may add callbacks
        callback();
        return;
    } catch (const std::exception& _error) {
        pending = mono_get_exception_invalid_operation(_error.what());
    }
    // Reached only after a failure, once the callback copy has been destroyed, because Mono's
    // raise skips C++ destructors.
    mono_raise_exception(pending);
}

} // namespace

TESSEL_INTERNAL_CALL("Engine.NativeCallback::InvokeNative", &InvokeNativeCallback);

const std::vector<std::vector<std::string_view>>& DelegateShapes::Registered() { return kShapes; }

std::shared_ptr<const API::ScriptCallback> DelegateShapes::Fit(const std::shared_ptr<script::ScriptDomain>& _domain,
                                                               script::ManagedObject* _delegate,
                                                               std::vector<std::string_view> _shape) {
    // Tests the C++ side's parameter list, not the script's delegate: an engine callback type
    // missing from kShapes fails here whatever delegate is passed.
    if (std::find(kShapes.begin(), kShapes.end(), _shape) == kShapes.end())
        throw engine::PreconditionError("DelegateShapes: no delegate shape (" +
                                        Join(std::vector<std::string>(_shape.begin(), _shape.end())) + ") is registered");
    if (!_domain || _domain->IsDisposed()) throw engine::PreconditionError("DelegateShapes: no live script domain");
    auto call = std::make_shared<const API::ScriptCallback>(_domain, _delegate);  // PreconditionError for a non-delegate
    const std::vector<std::string> actual = SignatureOf(_delegate);
    // The four-iterator form compares lengths too, so a delegate with too few or too many
    // parameters is refused. Names must match exactly, with no allowance for base types: a
    // delegate taking System.Object does not fit a System.String shape.
    if (!std::equal(actual.begin(), actual.end(), _shape.begin(), _shape.end()))
        throw engine::PreconditionError("DelegateShapes: a " + script::TypeFullName(_delegate) + " (" + Join(actual) +
                                        ") does not fit the shape (" +
                                        Join(std::vector<std::string>(_shape.begin(), _shape.end())) + ")");
    return call;
}

void* DelegateShapes::Marshal<engine::SceneObject*>::Box(script::ScriptDomain& _domain, engine::SceneObject* _value) {
    return _domain.NewObjectHandle(Managed, _value);
}
void* DelegateShapes::Marshal<engine::Transform*>::Box(script::ScriptDomain& _domain, engine::Transform* _value) {
    return _domain.NewObjectHandle(Managed, _value);
}
void* DelegateShapes::Marshal<render::Texture*>::Box(script::ScriptDomain& _domain, render::Texture* _value) {
    return _domain.NewObjectHandle(Managed, _value);
}
void* DelegateShapes::Marshal<const std::string&>::Box(script::ScriptDomain& _domain, const std::string& _value) {
    return _domain.NewString(_value);
}
void* DelegateShapes::Marshal<std::span<const uint8_t>>::Box(script::ScriptDomain& _domain, std::span<const uint8_t> _value) {
    // Created in the callback's own domain, as the engine may call while another domain is
    // current. The script receives a copy, so the span need not outlive the call.
    MonoArray* bytes = mono_array_new(_domain.Raw(), mono_get_byte_class(), _value.size());
    if (!_value.empty()) std::memcpy(mono_array_addr(bytes, uint8_t, 0), _value.data(), _value.size());
    return bytes;
}
// Mono takes value types by address. The reference parameter makes this point at the argument held
// by the ToDelegate lambda, which lives until Invoke returns; a by-value parameter would leave a
// dangling pointer.
void* DelegateShapes::Marshal<int32_t>::Box(script::ScriptDomain&, int32_t& _value) { return &_value; }
void* DelegateShapes::Marshal<ui::PointerEventData&>::Box(script::ScriptDomain& _domain, ui::PointerEventData& _value) {
    return ScriptEventData::ToManaged(_domain, _value);
}

script::ManagedObject* DelegateShapes::ToManaged(const std::shared_ptr<script::ScriptDomain>& _domain,
                                                 engine::Delegate<void()> _callback) {
    if (!_callback) return nullptr;
    if (!_domain || _domain->IsDisposed()) throw engine::PreconditionError("DelegateShapes::ToManaged: no live script domain");
    auto& callbacks = NativeCallbacks();
    // Entries are cleaned up only here, so callbacks of a disposed domain stay stored until the
    // next non-empty callback is wrapped.
    std::erase_if(callbacks, [](const auto& _entry) {
        auto domain = _entry.second.Domain.lock();
        return !domain || domain->IsDisposed();
    });
    static int64_t nextId = 0;
    // Numbers start at 1 and are not reused, so a wrapper whose entry was erased gets the "gone"
    // error and cannot run a newer callback.
    const int64_t id = ++nextId;
    callbacks[id] = {_domain, std::move(_callback)};
    // The invocation takes the address of a mutable value, and id is const.
    int64_t argument = id;
    return _domain->InvokeStatic("Engine.NativeCallback", "Wrap", {&argument});
}

} // namespace TesselModule::Runtime::Cores::Common
