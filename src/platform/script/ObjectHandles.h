#pragma once
// script::ObjectHandles: the registry that resolves the instance ids scripts hold to live
// engine objects. An id handed to managed code is registered first (Register); Resolve
// gives null once the object is destroyed (or for an id never registered), so a managed
// handle of a destroyed object reads as null. Entries of dead objects are dropped when
// resolved or pruned. Main thread only; process-wide (ids are unique per process).
#include <cstddef>
#include <cstdint>

#include "platform/engine/Object.h"

namespace script {

class ObjectHandles {
public:
    // Returns the object's instance id (0 for null).
    static int32_t Register(engine::Object* _object);
    static engine::Object* Resolve(int32_t _instanceId);
    template <class T>
    static T* ResolveAs(int32_t _instanceId) {
        return dynamic_cast<T*>(Resolve(_instanceId));
    }
    // Drops the entries of destroyed objects; returns how many remain.
    static std::size_t Prune();
    static std::size_t Count();
};

} // namespace script
