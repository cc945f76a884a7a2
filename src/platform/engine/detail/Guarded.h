#pragma once
// Runs a callback the engine makes so that its exception is logged with the type and phase
// instead of taking the frame down (engine-internal). While any such callback runs, the
// memory of objects destroyed outside a frame is kept (see Scene::DestroyImmediate): the
// callback may be a method of the object it destroyed.
#include <exception>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"

namespace engine::detail {

// Main thread only, like the callbacks it counts.
inline int callbacksRunning = 0;

class CallbackScope {
public:
    CallbackScope() { ++callbacksRunning; }
    ~CallbackScope() { --callbacksRunning; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// Inside a catch handler: logs the exception in flight as
// "Unhandled exception in <_where>: <what>" ("unknown error" when it is no std::exception).
inline void LogUnhandled(const std::string& _where) {
    std::string what = "unknown error";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Log::Error("Unhandled exception in " + _where + ": " + what);
}

// "Unhandled exception in <Type>.<phase>: <what>".
template <class F>
void Guarded(const Object& _object, const char* _phase, F&& _fn) {
    CallbackScope scope;
    try {
        _fn();
    } catch (...) {
        LogUnhandled(TypeNameOf(_object) + "." + _phase);
    }
}

} // namespace engine::detail
