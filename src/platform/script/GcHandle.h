#pragma once
// script::GcHandle: keeps a managed object alive (and findable) from native code, e.g. a
// script component instance held by its adaptor. Move-only; frees the handle when
// destroyed. Script thread only; release it before its domain is disposed (the domain
// frees its handles, and a late free could hit a reused slot).
#include <cstdint>

#include "platform/script/ManagedObject.h"

namespace script {

class GcHandle {
public:
    GcHandle() = default;
    explicit GcHandle(ManagedObject* _object);
    GcHandle(GcHandle&& _other) noexcept : handle(_other.handle) { _other.handle = 0; }
    GcHandle& operator=(GcHandle&& _other) noexcept;
    GcHandle(const GcHandle&) = delete;
    GcHandle& operator=(const GcHandle&) = delete;
    ~GcHandle() { Reset(); }

    ManagedObject* Get() const;
    explicit operator bool() const { return handle != 0; }
    void Reset();

private:
    uint32_t handle = 0;
};

} // namespace script
