#pragma once
// Require: the tracking algorithms' guard for components they must have (a rig that failed
// to build, a destroyed component): a NullReferenceError naming what is missing.
#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/Ref.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm::detail {

template <class T>
T& Require(T* _object, const char* _what) {
    if (!_object) throw engine::NullReferenceError(std::string("Object reference not set to an instance of an object: ") + _what);
    return *_object;
}

template <class T>
T& Require(const engine::Ref<T>& _object, const char* _what) {
    return Require(_object.Get(), _what);
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm::detail
