#pragma once
// Percent-encoding of outside input placed into a URL, as one path segment or one query
// value: the unreserved characters of RFC 3986 (A-Z a-z 0-9 - . _ ~) stay, every other byte
// becomes %XX (upper case), so the text can neither end the segment or value nor start
// another. Pure function, any thread.
#include <string>
#include <string_view>

namespace SQLModule::Runtime::detail {

std::string PercentEncode(std::string_view _text);

} // namespace SQLModule::Runtime::detail
