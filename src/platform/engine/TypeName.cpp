/*
 * Turns a C++ type or a live object into a name fit for log messages.
 */
#include "platform/engine/TypeName.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Object.h"

namespace engine {

std::string DemangledName(const std::type_info& _type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If
    // demangling fails, the raw type name is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(_type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(_type.name());
}

std::string TypeNameOf(const Object& _object) {
    if (const ComponentType* type = ComponentRegistry::Instance().Find(typeid(_object)))
        return type->Name;
    return DemangledName(typeid(_object));
}

} // namespace engine
