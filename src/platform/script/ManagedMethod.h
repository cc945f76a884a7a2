#pragma once
// script::ManagedMethod: a method found by type full name, name and parameter count
// (ScriptDomain::FindMethod, which caches it). Owned by its domain; valid until the domain
// is disposed (calls after that are PreconditionErrors). Script thread only.
// Arguments: see ManagedObject.h. A managed exception arrives as ManagedException.
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "platform/script/ManagedObject.h"

struct _MonoMethod;
struct _MonoDomain;

namespace script {

class ManagedMethod {
public:
    ManagedMethod(_MonoMethod* _method, _MonoDomain* _domain, std::shared_ptr<const bool> _domainAlive,
                  std::string _typeName, std::string _name);  // the domain creates these

    const std::string& TypeName() const { return typeName; }
    const std::string& Name() const { return name; }
    int ParameterCount() const { return parameterCount; }
    bool IsStatic() const { return isStatic; }

    // Static call; the boxed result (value types), the object, or null for void.
    ManagedObject* Invoke(std::span<void* const> _args) const;
    ManagedObject* Invoke(std::initializer_list<void*> _args = {}) const {
        return Invoke(std::span<void* const>(_args.begin(), _args.size()));
    }
    // Instance call on _target (e.g. a script component's Update).
    ManagedObject* InvokeOn(ManagedObject* _target, std::span<void* const> _args) const;
    ManagedObject* InvokeOn(ManagedObject* _target, std::initializer_list<void*> _args = {}) const {
        return InvokeOn(_target, std::span<void* const>(_args.begin(), _args.size()));
    }

    _MonoMethod* Raw() const { return method; }
    _MonoDomain* Domain() const { return domain; }
    const std::shared_ptr<const bool>& DomainAlive() const { return domainAlive; }

private:
    ManagedObject* Call(ManagedObject* _target, std::span<void* const> _args) const;

    _MonoMethod* method;
    _MonoDomain* domain;
    std::shared_ptr<const bool> domainAlive;
    std::string typeName;
    std::string name;
    int parameterCount;
    bool isStatic;
};

} // namespace script
