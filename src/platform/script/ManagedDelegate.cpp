/*
 * Makes a managed delegate callable from C++. The constructor checks the object, records its type
 * name and argument count, and takes a GC handle. Invoke fetches the object through that handle,
 * checks the arguments against the count, and runs the Invoke method of the delegate's class.
 */
#include "platform/script/ManagedDelegate.h"

#include "platform/engine/Errors.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/script/detail/Mono.h"

namespace script {

ManagedDelegate::ManagedDelegate(ManagedObject* _delegate) {
    // Leaves before the thread check, so an empty delegate can be made without the script runtime;
    // Invoke later rejects it.
    if (!_delegate) return;
    ScriptRuntime::Get().RequireScriptThread("ManagedDelegate");
    MonoClass* c = mono_object_get_class(_delegate);
    MonoMethod* invoke = mono_class_is_delegate(c) ? mono_get_delegate_invoke(c) : nullptr;
    if (!invoke)
        throw engine::PreconditionError("ManagedDelegate: a " + TypeFullName(_delegate) + " is not a delegate");
    parameterCount = static_cast<int>(mono_signature_get_param_count(mono_method_signature(invoke)));
    typeName = TypeFullName(_delegate);
    handle = GcHandle(_delegate);
}

ManagedObject* ManagedDelegate::Invoke(std::span<void* const> _args) const {
    ScriptRuntime::Get().RequireScriptThread("ManagedDelegate::Invoke");
    ManagedObject* target = handle.Get();
    if (!target) throw engine::PreconditionError("ManagedDelegate::Invoke: empty delegate");
    // mono_runtime_invoke gets a bare pointer with no length, so a short array would be read past
    // its end.
    if (static_cast<int>(_args.size()) != parameterCount)
        throw engine::PreconditionError("ManagedDelegate::Invoke: " + typeName + " takes " +
                                        std::to_string(parameterCount) + " arguments, got " +
                                        std::to_string(_args.size()));
    // The delegate has to run in the domain that owns it. The switch stays in force after the
    // call.
    MonoDomain* domain = mono_object_get_domain(target);
    if (mono_domain_get() != domain) mono_domain_set(domain, false);
    MonoObject* exception = nullptr;
    // The delegate type's Invoke through mono_runtime_invoke: mono_runtime_delegate_invoke
    // leaves the thread in a state that internal calls inside the delegate abort on.
    MonoMethod* invoke = mono_get_delegate_invoke(mono_object_get_class(target));
    MonoObject* result = mono_runtime_invoke(invoke, target, const_cast<void**>(_args.data()), &exception);
    detail::ThrowIfManaged(exception);
    return result;
}

} // namespace script
