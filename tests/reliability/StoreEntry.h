#pragma once
// The entries the store writer child writes: a value that names its key and is long enough
// to span several database pages, so a torn write shows as a wrong value.
#include <string>

namespace reliability {

inline std::string EntryKey(long _index) { return "entry-" + std::to_string(_index); }

inline std::string EntryValue(long _index) {
    std::string value = "value of " + EntryKey(_index) + " '\";-- ";
    while (value.size() < 9000) value += char('a' + _index % 26);
    return value;
}

} // namespace reliability
