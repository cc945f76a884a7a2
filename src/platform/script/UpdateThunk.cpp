/*
 * Checks once that a method is static void (float) and turns it into a raw function pointer; each
 * call then checks the thread and the domain, makes the domain current and passes on a managed
 * exception.
 */
#include "platform/script/UpdateThunk.h"

#include "platform/engine/Errors.h"
#include "platform/script/ManagedMethod.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/script/detail/Mono.h"

namespace script {

UpdateThunk::UpdateThunk(const ManagedMethod& _method) : domain(_method.Domain()), domainAlive(_method.DomainAlive()) {
    ScriptRuntime::Get().RequireScriptThread("UpdateThunk");
    MonoMethodSignature* signature = mono_method_signature(_method.Raw());
    void* iterator = nullptr;
    // The parameter is fetched only when there is exactly one, so null stands for any other count
    // and fails the shape test below.
    MonoType* parameter = mono_signature_get_param_count(signature) == 1
                              ? mono_signature_get_params(signature, &iterator)
                              : nullptr;
    const bool shape = _method.IsStatic() && parameter && mono_type_get_type(parameter) == MONO_TYPE_R4 &&
                       mono_type_get_type(mono_signature_get_return_type(signature)) == MONO_TYPE_VOID;
    if (!shape)
        throw engine::PreconditionError("UpdateThunk: " + _method.TypeName() + "." + _method.Name() +
                                        " must be static void (float)");
    if (!*domainAlive) throw engine::PreconditionError("UpdateThunk: the method's script domain was disposed");
    if (mono_domain_get() != domain) mono_domain_set(domain, false);
    function = reinterpret_cast<Function>(mono_method_get_unmanaged_thunk(_method.Raw()));
}

void UpdateThunk::operator()(float _value) const {
    if (!function) throw engine::PreconditionError("UpdateThunk: empty thunk called");
    ScriptRuntime::Get().RequireScriptThread("UpdateThunk");
    // Tested before domain is used, because that pointer is no longer valid once the domain is
    // unloaded.
    if (!*domainAlive) throw engine::PreconditionError("UpdateThunk: the method's script domain was disposed");
    if (mono_domain_get() != domain) mono_domain_set(domain, false);
    // The thunk reports a managed exception through this extra out argument; it stays null when
    // the method returns normally.
    void* exception = nullptr;
    function(_value, &exception);
    detail::ThrowIfManaged(static_cast<MonoObject*>(exception));
}

} // namespace script
