/*
 * Holds a Mono GC handle as a number where 0 means empty; moves pass the number on and zero the
 * source, so one owner frees it.
 */
#include "platform/script/GcHandle.h"

#include "platform/script/detail/Mono.h"

namespace script {

// The false asks for an unpinned handle: the collector may move the object, so call Get again
// instead of keeping its result.
GcHandle::GcHandle(ManagedObject* _object) : handle(_object ? mono_gchandle_new(_object, false) : 0) {}

GcHandle& GcHandle::operator=(GcHandle&& _other) noexcept {
    // Without this test a self-move would free the handle and then lose it.
    if (this != &_other) {
        Reset();
        handle = _other.handle;
        _other.handle = 0;
    }
    return *this;
}

ManagedObject* GcHandle::Get() const { return handle ? mono_gchandle_get_target(handle) : nullptr; }

void GcHandle::Reset() {
    if (handle) mono_gchandle_free(handle);
    handle = 0;
}

} // namespace script
