#pragma once
// What every fuzz target shares: the input as text, and a quiet log (decoders log each
// refusal; writing millions of lines would be most of the run time).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine/Log.h"

namespace fuzz {

inline std::string_view AsText(const std::uint8_t* _data, std::size_t _size) {
    static const bool quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    return {reinterpret_cast<const char*>(_data), _size};
}

} // namespace fuzz
