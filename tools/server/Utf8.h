#pragma once
// IsUtf8: whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). Request parameters must be, before anything echoes or stores them.
#include <string_view>

namespace tessel_server {

bool IsUtf8(std::string_view _text);

} // namespace tessel_server
