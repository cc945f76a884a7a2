#pragma once
// Readable type names for messages: the registered component name when there is one,
// otherwise the demangled C++ name.
#include <string>
#include <typeinfo>

namespace engine {
class Object;
std::string DemangledName(const std::type_info& _type);
std::string TypeNameOf(const Object& _object);
} // namespace engine
