#pragma once
// Mono's headers and small helpers, for the script runtime's .cpp files only.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>

#include <exception>
#include <string>

namespace script::detail {

// For internal calls: runs _body; a C++ exception becomes a managed
// InvalidOperationException. The raise unwinds only the calling frame, which must hold
// nothing with a destructor by then.
template <class Body>
auto Guarded(Body&& _body) -> decltype(_body()) {
    MonoException* pending = nullptr;
    try {
        return _body();
    } catch (const std::exception& _error) {
        pending = mono_get_exception_invalid_operation(_error.what());
    }
    mono_raise_exception(pending);
    __builtin_unreachable();
}

// Throws script::ManagedException for a non-null managed exception object.
void ThrowIfManaged(MonoObject* _exception);

// "Namespace.Name" of a class (nested classes: "Namespace.Outer/Inner" is not produced).
std::string ClassFullName(MonoClass* _class);

} // namespace script::detail
