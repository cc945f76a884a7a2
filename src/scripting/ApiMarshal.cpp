/*
 * Copies arrays between Mono and C++ in both directions, so neither side keeps a pointer into the
 * other's memory.
 */
#include "scripting/ApiMarshal.h"

#include <cstring>

namespace TesselModule::Runtime::Cores::API::detail {

std::vector<std::string> ToStrings(MonoArray* _array) {
    std::vector<std::string> strings;
    if (!_array) return strings;
    const uintptr_t count = mono_array_length(_array);
    strings.reserve(count);
    for (uintptr_t i = 0; i < count; ++i) strings.push_back(ToString(mono_array_get(_array, MonoString*, i)));
    return strings;
}

std::vector<std::uint8_t> ToBytes(MonoArray* _array) {
    if (!_array) return {};
    const uintptr_t count = mono_array_length(_array);
    // Element size 1 makes this the address of the first byte; an empty array gives an empty
    // range.
    const auto* first = reinterpret_cast<const std::uint8_t*>(mono_array_addr_with_size(_array, 1, 0));
    return {first, first + count};
}

MonoArray* NewBytes(std::span<const std::uint8_t> _bytes) {
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), _bytes.size());
    // An empty span may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (!_bytes.empty()) std::memcpy(mono_array_addr_with_size(array, 1, 0), _bytes.data(), _bytes.size());
    return array;
}

MonoArray* NewIds(std::span<const std::int32_t> _ids) {
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), _ids.size());
    // The array length counts elements but memcpy counts bytes: 3 ids make a length of 3 and a
    // copy of 12 bytes.
    if (!_ids.empty()) std::memcpy(mono_array_addr_with_size(array, sizeof(std::int32_t), 0), _ids.data(), _ids.size_bytes());
    return array;
}

} // namespace TesselModule::Runtime::Cores::API::detail
