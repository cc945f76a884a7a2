#pragma once
// script::InternalCalls: the one table of native functions that managed code calls as
// internal calls ("Engine.Native::Transform_GetPosition" -> a C function). Modules add
// their entries with TESSEL_INTERNAL_CALL next to the functions; the runtime registers
// every entry with Mono when it starts, and later additions at once. An entry must exist
// before a managed method that calls it is first compiled. Functions use the C calling
// convention with Mono's argument forms (int32_t, float, int8_t-sized bool (MonoBoolean),
// ManagedObject* for strings/objects, pointers for ref/out value types).
#include <string>
#include <vector>

namespace script {

struct InternalCall {
    std::string ManagedName;  // "Namespace.Class::Method"
    const void* Function;
};

class InternalCalls {
public:
    // Adds an entry; a second entry under one name is a PreconditionError (two modules
    // claiming one binding is a wiring fault). Returns true so it can seed a static.
    static bool Add(std::string _managedName, const void* _function);
    static bool Contains(const std::string& _managedName);
    static std::vector<InternalCall> Entries();

private:
    friend class ScriptRuntime;
    static void RegisterAllWithRuntime();
};

} // namespace script

#define TESSEL_INTERNAL_CALL_CAT2(a, b) a##b
#define TESSEL_INTERNAL_CALL_CAT(a, b) TESSEL_INTERNAL_CALL_CAT2(a, b)
// TESSEL_INTERNAL_CALL("Engine.Native::Object_IsAlive", &ObjectIsAlive);  (namespace scope)
#define TESSEL_INTERNAL_CALL(managedName, function)                                              \
    [[maybe_unused]] static const bool TESSEL_INTERNAL_CALL_CAT(tesselInternalCall_, __LINE__) = \
        ::script::InternalCalls::Add(managedName, reinterpret_cast<const void*>(function))
