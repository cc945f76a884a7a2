#pragma once
// script::ManagedAssembly: one assembly loaded into a ScriptDomain, owned by the domain
// and valid until the domain is disposed. Lists its types by full name.
#include <string>
#include <string_view>
#include <vector>

struct _MonoImage;
struct _MonoAssembly;
struct _MonoClass;

namespace script {

class ManagedAssembly {
public:
    ManagedAssembly(std::string _name, _MonoAssembly* _assembly);  // the domain creates these

    const std::string& Name() const { return name; }  // the assembly's own name ("Tessel.Api")
    // Top-level types by full name ("Namespace.Type"), in metadata order; nested types are left out.
    std::vector<std::string> TypeNames() const;
    bool HasType(std::string_view _fullName) const { return FindClass(_fullName) != nullptr; }

    _MonoClass* FindClass(std::string_view _fullName) const;
    _MonoImage* Image() const { return image; }
    _MonoAssembly* Raw() const { return assembly; }

private:
    std::string name;
    _MonoAssembly* assembly;
    _MonoImage* image;
};

} // namespace script
