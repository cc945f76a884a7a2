/*
 * Turns bytes into padded base64 text and back, six bits to a character. The encoder indexes the
 * alphabet, and the decoder uses its inverse, built from it at compile time so the two cannot
 * disagree. Decoding stops at the first bad character and returns a failure without partial
 * output.
 */
#include "platform/net/Base64.h"

#include <array>
#include <cstdint>

namespace net {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeReverse()
{
    std::array<int8_t, 256> table{};
    // -1 marks the bytes outside the alphabet, "=" among them.
    for (auto& entry : table) entry = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kReverse = MakeReverse();

} // namespace

std::string Base64Encode(std::string_view _bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((_bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= _bytes.size(); i += 3) {
        const uint32_t n = (static_cast<unsigned char>(_bytes[i]) << 16) | (static_cast<unsigned char>(_bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(_bytes[i + 2]);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    const size_t rest = _bytes.size() - i;
    if (rest > 0) {
        // The left-over bytes keep their places at the top of the group, with zeros below. "M"
        // (77) gives the indices 19 and 16, hence "TQ==".
        uint32_t n = static_cast<unsigned char>(_bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(_bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

engine::Result<std::string> Base64Decode(std::string_view _text)
{
    using R = engine::Result<std::string>;
    if (_text.size() % 4 != 0)
        return R::Failure("base64: length " + std::to_string(_text.size()) + " is not a multiple of four");
    // Stops at two, so in "A===" the first "=" counts as data and fails at position 1.
    size_t padding = 0;
    while (padding < 2 && padding < _text.size() && _text[_text.size() - 1 - padding] == '=') ++padding;
    const size_t data = _text.size() - padding;

    std::string out;
    out.reserve(_text.size() / 4 * 3);
    uint32_t accumulator = 0;
    int bits = 0;
    for (size_t i = 0; i < data; ++i) {
        // The cast keeps bytes above 127 from becoming negative indices.
        const int8_t value = kReverse[static_cast<unsigned char>(_text[i])];
        if (value < 0) return R::Failure("base64: invalid character at position " + std::to_string(i));
        // Old bits may run off the top, as only the lowest ones are still needed. For "TQ==": 19 *
        // 64 + 16 = 1232, and with 4 bits left over, 1232 >> 4 = 77, "M".
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
        }
    }
    return R::Success(std::move(out));
}

} // namespace net
