/*
 * Turns a managed exception into a C++ one. ThrowIfManaged copies the class name, message and
 * stack trace into strings before it throws, so the ManagedException keeps no reference to the
 * managed object.
 */
#include "platform/script/ManagedException.h"

#include "platform/script/ManagedObject.h"
#include "platform/script/detail/Mono.h"

namespace script {

// The base is built first, while both strings are still intact; the members move from them only
// afterwards.
ManagedException::ManagedException(std::string _typeName, std::string _message, std::string _stackTrace)
    : ScriptError(_typeName + ": " + _message),
      typeName(std::move(_typeName)),
      message(std::move(_message)),
      stackTrace(std::move(_stackTrace)) {}

namespace detail {
namespace {
// Reads a string property of the exception; a getter that throws itself gives "".
std::string StringProperty(MonoObject* _object, const char* _name) {
    // Starts at the object's own class and goes up, so an overriding property is found before the
    // one on System.Exception.
    for (MonoClass* c = mono_object_get_class(_object); c; c = mono_class_get_parent(c)) {
        MonoProperty* property = mono_class_get_property_from_name(c, _name);
        if (!property) continue;
        MonoMethod* getter = mono_property_get_get_method(property);
        if (!getter) return {};
        MonoObject* nested = nullptr;
        // Passing &nested hands an exception from the getter back here, so it can't replace the
        // one being reported.
        MonoObject* value = mono_runtime_invoke(getter, _object, nullptr, &nested);
        if (nested || !value) return {};
        return ToStdString(value);
    }
    return {};
}
} // namespace

void ThrowIfManaged(MonoObject* _exception) {
    // Null means the call succeeded, so callers can pass their exception slot without a test.
    if (!_exception) return;
    throw ManagedException(ClassFullName(mono_object_get_class(_exception)), StringProperty(_exception, "Message"),
                           StringProperty(_exception, "StackTrace"));
}

std::string ClassFullName(MonoClass* _class) {
    std::string ns = mono_class_get_namespace(_class);
    std::string name = mono_class_get_name(_class);
    return ns.empty() ? name : ns + "." + name;
}

} // namespace detail
} // namespace script
