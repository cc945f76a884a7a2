/*
 * Copies text and values out of managed objects, checking the class first because a ManagedObject*
 * can point to an instance of any type.
 */
#include "platform/script/ManagedObject.h"

#include "platform/engine/Errors.h"
#include "platform/script/detail/Mono.h"

namespace script {

std::string ToStdString(ManagedObject* _string) {
    if (!_string) return {};
    // An exact class comparison is enough, since System.String is sealed.
    if (mono_object_get_class(_string) != mono_get_string_class())
        throw engine::PreconditionError("ToStdString: the object is a " + TypeFullName(_string) + ", not a string");
    MonoError error;
    char* utf8 = mono_string_to_utf8_checked(reinterpret_cast<MonoString*>(_string), &error);
    if (!utf8) return {};
    std::string text(utf8);
    // Mono allocated this buffer, so it goes back through mono_free, after the copy is made.
    mono_free(utf8);
    return text;
}

std::string TypeFullName(ManagedObject* _object) {
    return _object ? detail::ClassFullName(mono_object_get_class(_object)) : std::string();
}

void* UnboxRaw(ManagedObject* _boxed, std::size_t _expectedSize) {
    if (!_boxed) throw engine::PreconditionError("Unbox: the result is null, not a boxed value");
    MonoClass* c = mono_object_get_class(_boxed);
    if (!mono_class_is_valuetype(c))
        throw engine::PreconditionError("Unbox: " + TypeFullName(_boxed) + " is not a value type");
    uint32_t align = 0;
    int size = mono_class_value_size(c, &align);
    // Compares sizes only: a boxed int read as float passes, as both have 4 bytes, while a double
    // with 8 bytes read as float throws.
    if (size != static_cast<int>(_expectedSize))
        throw engine::PreconditionError("Unbox: " + TypeFullName(_boxed) + " has " + std::to_string(size) +
                                        " bytes, the native type " + std::to_string(_expectedSize));
    // Points into the boxed object itself, so the value must be copied out, as Unbox does, before
    // the object can be moved or collected.
    return mono_object_unbox(_boxed);
}

} // namespace script
