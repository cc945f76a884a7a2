/*
 * Writes ids as hexadecimal text and reads a Guid back from exactly 32 hex digits of either case.
 */
#include "platform/xr/XRTypes.h"

#include <fmt/format.h>

namespace xr {

std::string TrackableId::ToString() const { return fmt::format("{:016X}-{:016X}", SubId1, SubId2); }

std::optional<Guid> Guid::Parse(std::string_view _hex) {
    if (_hex.size() != 32) return std::nullopt;
    uint64_t parts[2] = {0, 0};
    for (size_t i = 0; i < 32; ++i) {
        const char c = _hex[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Digits 0 to 15 fill the first word, 16 to 31 the second, highest digit first: "1a" gives
        // 1, then 16 + 10 = 26.
        uint64_t& part = parts[i / 16];
        part = (part << 4) | uint64_t(digit);
    }
    return Guid{parts[0], parts[1]};
}

std::string Guid::ToString() const { return fmt::format("{:016x}{:016x}", High, Low); }

} // namespace xr
