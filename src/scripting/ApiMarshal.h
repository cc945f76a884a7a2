#pragma once
// Helpers of the script API's internal calls (the Tessel*Api.cpp files): a C++ failure
// raised as a managed exception, and strings and arrays between Mono and C++.
// Main thread only, inside an internal call. Include only from .cpp files (Mono's headers).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/script/InternalCalls.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/detail/Mono.h"

// Registers the function _name as the managed TesselNative._name (managed/src/TesselNative.cs).
#define TESSEL_API_CALL(_name) TESSEL_INTERNAL_CALL("TesselModule.Runtime.Cores.API.TesselNative::" #_name, &_name)

namespace TesselModule::Runtime::Cores::API::detail {

using script::detail::Guarded;

inline std::string ToString(MonoString* _text) { return script::ToStdString(reinterpret_cast<MonoObject*>(_text)); }
inline MonoString* NewString(const std::string& _text) {
    return mono_string_new_len(mono_domain_get(), _text.data(), static_cast<unsigned>(_text.size()));
}

// A string[] (null gives none).
std::vector<std::string> ToStrings(MonoArray* _array);
// A byte[] (null gives none).
std::vector<std::uint8_t> ToBytes(MonoArray* _array);
MonoArray* NewBytes(std::span<const std::uint8_t> _bytes);
// An int[] of instance ids.
MonoArray* NewIds(std::span<const std::int32_t> _ids);

} // namespace TesselModule::Runtime::Cores::API::detail
