#pragma once
// script::ScriptDomain: one Mono application domain, one per script host. Creating it
// enters it and loads Tessel.Api.dll; it owns the assemblies loaded into it and the
// methods found in them. Dispose (or the destructor) unloads the domain, so the static
// state of one experience never reaches the next; every ManagedAssembly, ManagedMethod,
// UpdateThunk and ManagedObject from it is dead afterwards (methods and thunks say so with
// a PreconditionError). Script thread only. Failures of the runtime are ScriptErrors.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/ManagedAssembly.h"
#include "platform/script/ManagedMethod.h"
#include "platform/script/ManagedObject.h"

namespace engine {
class Object;
}

struct _MonoDomain;

namespace script {

class ScriptDomain {
public:
    explicit ScriptDomain(std::string _name);
    ~ScriptDomain();
    ScriptDomain(const ScriptDomain&) = delete;
    ScriptDomain& operator=(const ScriptDomain&) = delete;

    void Dispose();  // idempotent
    bool IsDisposed() const { return domain == nullptr; }
    const std::string& Name() const { return name; }

    // Loads an assembly image from bytes (copied), with Mono debug symbols (.mdb) when
    // given. ScriptError for an empty or malformed image. _name is for messages.
    ManagedAssembly& LoadAssembly(std::span<const std::byte> _image, std::string_view _name,
                                  std::span<const std::byte> _symbols = {});
    const ManagedAssembly& ApiAssembly() const { return *assemblies.front(); }
    // A loaded assembly by its own name ("ScriptTests"); null when none.
    const ManagedAssembly* FindAssembly(std::string_view _assemblyName) const;

    // Top-level types of every loaded assembly (the API's first), by full name.
    std::vector<std::string> LoadedTypeNames() const;
    bool HasType(std::string_view _typeFullName) const;

    // Cached lookup (hits and misses). ScriptError when the type is not loaded; null when
    // the type (or a base class) has no method of that name and parameter count.
    const ManagedMethod* FindMethod(std::string_view _typeFullName, std::string_view _name, int _parameterCount);

    // FindMethod with the argument count, then Invoke; ScriptError when there is no such method.
    ManagedObject* InvokeStatic(std::string_view _typeFullName, std::string_view _name,
                                std::span<void* const> _args);
    ManagedObject* InvokeStatic(std::string_view _typeFullName, std::string_view _name,
                                std::initializer_list<void*> _args = {}) {
        return InvokeStatic(_typeFullName, _name, std::span<void* const>(_args.begin(), _args.size()));
    }

    ManagedObject* NewString(std::string_view _utf8);
    // A new instance whose fields hold their defaults; its constructor is not run.
    ManagedObject* NewObject(std::string_view _typeFullName);
    // A handle of type _typeFullName (Engine.Object or derived) for the engine object,
    // registered in ObjectHandles; null for a null or destroyed object.
    ManagedObject* NewObjectHandle(std::string_view _typeFullName, engine::Object* _object);
    // The instance id a handle carries (0 for null).
    int32_t InstanceIdOf(ManagedObject* _handle) const;
    void SetInstanceId(ManagedObject* _handle, int32_t _instanceId);

    _MonoDomain* Raw() const { return domain; }

private:
    void Enter(std::string_view _operation) const;
    _MonoClass* RequireClass(std::string_view _typeFullName, std::string_view _operation) const;

    std::string name;
    _MonoDomain* domain = nullptr;
    std::shared_ptr<bool> alive;
    std::vector<std::unique_ptr<ManagedAssembly>> assemblies;
    std::map<std::string, std::unique_ptr<ManagedMethod>, std::less<>> methods;
};

} // namespace script
