/*
 * Encodes text byte by byte for a URL, so multi-byte characters become several %XX groups.
 */
#include "backends/detail/PercentEncoding.h"

namespace SQLModule::Runtime::detail {

std::string PercentEncode(std::string_view _text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(_text.size());
    for (const char c : _text) {
        // A negative char would give a negative index into kHex after the shift.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                                byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // High half first: a space, 0x20, becomes %20.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace SQLModule::Runtime::detail
