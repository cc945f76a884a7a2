#pragma once
// script::ManagedObject: an opaque managed object (Mono's object type, never defined here).
// A raw ManagedObject* is safe on the script thread's stack (the collector scans it) and
// in arguments of a call in progress; anything kept longer is held through a GcHandle.
// Invocation arguments follow the runtime's convention: a pointer to the value for value
// types (int, float, bool as int8_t-sized bool, Vector3, ...), the object itself for
// reference types (strings from ScriptDomain::NewString, handles, null).
#include <cstdint>
#include <string>

struct _MonoObject;

namespace script {

using ManagedObject = ::_MonoObject;

// The text of a managed string ("" for null). PreconditionError for a non-string.
std::string ToStdString(ManagedObject* _string);

// Full type name of the object's class ("Engine.Vector3"); "" for null.
std::string TypeFullName(ManagedObject* _object);

// The value inside a boxed value type (a method's return value). PreconditionError for
// null; the caller names the right T (checked only by size).
void* UnboxRaw(ManagedObject* _boxed, std::size_t _expectedSize);
template <class T>
T Unbox(ManagedObject* _boxed) {
    return *static_cast<const T*>(UnboxRaw(_boxed, sizeof(T)));
}

} // namespace script
