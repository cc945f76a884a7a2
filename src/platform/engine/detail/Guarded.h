#pragma once
// Runs a behaviour callback so that its exception is logged with the type and phase
// instead of taking the frame down (engine-internal).
#include <exception>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"

namespace engine::detail {

template <class F>
void Guarded(const Object& _behaviour, const char* _phase, F&& _fn) {
    try {
        _fn();
    } catch (const std::exception& e) {
        Log::Error("Unhandled exception in " + TypeNameOf(_behaviour) + "." + _phase + ": " + e.what());
    }
}

} // namespace engine::detail
