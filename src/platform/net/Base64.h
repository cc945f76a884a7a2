#pragma once
// Standard base64 (RFC 4648 section 4, "+" and "/", "=" padding). Reentrant, no state.
// For base64url text, convert it first (pad to a multiple of four, "-" -> "+", "_" -> "/").
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace net {

// Padded output.
std::string Base64Encode(std::string_view _bytes);

// The length must be a multiple of four with at most two "=" at the end; any other
// character, or "=" elsewhere, fails with a message giving its position.
engine::Result<std::string> Base64Decode(std::string_view _text);

} // namespace net
