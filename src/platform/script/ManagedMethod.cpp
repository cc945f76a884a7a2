/*
 * Runs one managed method after checking that the call fits it. Invoke and InvokeOn settle whether
 * a target object is required, and both end in Call, which checks thread, domain and argument
 * count before it enters Mono. The domain check reads a flag shared with this object, so it still
 * works after the domain itself has gone.
 */
#include "platform/script/ManagedMethod.h"

#include "platform/engine/Errors.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/script/detail/Mono.h"

namespace script {

namespace {
constexpr uint32_t kStaticFlag = 0x0010;  // METHOD_ATTRIBUTE_STATIC
}

// Reads the parameter count and static flag once, while the method pointer is known to be valid.
// The count leaves out the implicit this, so InvokeOn passes its target separately. For the flag,
// attributes 0x0096 & 0x0010 give 0x0010, a static method, while 0x0086 gives 0.
ManagedMethod::ManagedMethod(MonoMethod* _method, MonoDomain* _domain, std::shared_ptr<const bool> _domainAlive,
                             std::string _typeName, std::string _name)
    : method(_method),
      domain(_domain),
      domainAlive(std::move(_domainAlive)),
      typeName(std::move(_typeName)),
      name(std::move(_name)),
      parameterCount(static_cast<int>(mono_signature_get_param_count(mono_method_signature(_method)))),
      isStatic((mono_method_get_flags(_method, nullptr) & kStaticFlag) != 0) {}

ManagedObject* ManagedMethod::Invoke(std::span<void* const> _args) const {
    if (!isStatic)
        throw engine::PreconditionError("ManagedMethod::Invoke: " + typeName + "." + name +
                                        " is an instance method; use InvokeOn");
    return Call(nullptr, _args);
}

ManagedObject* ManagedMethod::InvokeOn(ManagedObject* _target, std::span<void* const> _args) const {
    if (isStatic || !_target)
        throw engine::PreconditionError("ManagedMethod::InvokeOn: " + typeName + "." + name +
                                        (isStatic ? " is static; use Invoke" : " needs a target object"));
    return Call(_target, _args);
}

ManagedObject* ManagedMethod::Call(ManagedObject* _target, std::span<void* const> _args) const {
    ScriptRuntime::Get().RequireScriptThread("ManagedMethod::Invoke");
    // Must come before the uses of domain and method below, as both pointers are invalid once the
    // domain is disposed.
    if (!*domainAlive)
        throw engine::PreconditionError("ManagedMethod::Invoke: " + typeName + "." + name +
                                        " belongs to a disposed script domain");
    if (static_cast<int>(_args.size()) != parameterCount)
        throw engine::PreconditionError("ManagedMethod::Invoke: " + typeName + "." + name + " takes " +
                                        std::to_string(parameterCount) + " arguments, got " +
                                        std::to_string(_args.size()));
    if (mono_domain_get() != domain) mono_domain_set(domain, false);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, _target, const_cast<void**>(_args.data()), &exception);
    // Has to precede the return: when an exception was raised, result holds no usable value.
    detail::ThrowIfManaged(exception);
    return result;
}

} // namespace script
