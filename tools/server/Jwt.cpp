/*
 * Builds and checks compact HS256 tokens with OpenSSL's HMAC. Sign encodes a fixed header and the
 * payload, joins them with a dot and appends the signature of that text. Verify splits at the
 * dots, decodes the three parts, checks the algorithm and computes the signature again over the
 * encoded text as received. No state is kept between calls.
 */
#include "Jwt.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tessel_server {
namespace {

// The index is the 6-bit value, so DecodeChar must mirror this order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int DecodeChar(char _c) {
    if (_c >= 'A' && _c <= 'Z') return _c - 'A';
    if (_c >= 'a' && _c <= 'z') return _c - 'a' + 26;
    if (_c >= '0' && _c <= '9') return _c - '0' + 52;
    if (_c == '-') return 62;
    if (_c == '_') return 63;
    return -1;
}

std::string HmacSha256(std::string_view _data, std::string_view _secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), _secret.data(), int(_secret.size()), reinterpret_cast<const unsigned char*>(_data.data()),
         _data.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace

std::string Jwt::Base64UrlEncode(std::string_view _bytes) {
    std::string out;
    out.reserve((_bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(_bytes[k]); };
    for (; i + 2 < _bytes.size(); i += 3) {
        uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // Leftover bytes get no "=" padding: one byte gives two characters ("M" becomes "TQ"), two
    // bytes give three.
    if (_bytes.size() - i == 1) {
        uint32_t n = byte(i) << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
    } else if (_bytes.size() - i == 2) {
        uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Jwt::Base64UrlDecode(std::string_view _text) {
    // A single leftover character carries 6 bits, too few for a byte.
    if (_text.size() % 4 == 1) return std::nullopt;
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : _text) {
        int v = DecodeChar(c);
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            // count is the number of bits not yet written out; older bits above them are masked
            // off. For "TQ" it reaches 12, one byte is written, and the last 4 bits are dropped.
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

std::string Jwt::Sign(std::string_view _payloadJson, std::string_view _secret) {
    std::string signingInput = Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64UrlEncode(_payloadJson);
    return signingInput + "." + Base64UrlEncode(HmacSha256(signingInput, _secret));
}

std::optional<std::string> Jwt::Verify(std::string_view _token, std::string_view _secret) {
    size_t first = _token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = _token.find('.', first + 1);
    // Exactly two dots are allowed, so a third segment with another dot in it is refused.
    if (second == std::string_view::npos || _token.find('.', second + 1) != std::string_view::npos) return std::nullopt;

    auto header = Base64UrlDecode(_token.substr(0, first));
    auto payload = Base64UrlDecode(_token.substr(first + 1, second - first - 1));
    auto signature = Base64UrlDecode(_token.substr(second + 1));
    if (!header || !payload || !signature) return std::nullopt;

    // The algorithm is fixed: a token that names another one ("none" included) is refused.
    // Malformed headers (an "alg" that is not a string included) are refused, never thrown on.
    nlohmann::json headerJson = nlohmann::json::parse(*header, nullptr, false);
    if (!headerJson.is_object()) return std::nullopt;
    auto alg = headerJson.find("alg");
    if (alg == headerJson.end() || !alg->is_string() || alg->get_ref<const std::string&>() != "HS256") return std::nullopt;

    // Signing the received text, not a header encoded anew, makes key order and spacing in the
    // header irrelevant.
    std::string expected = HmacSha256(_token.substr(0, second), _secret);
    // The sizes are compared first because CRYPTO_memcmp reads the same length from both buffers.
    // Its running time does not depend on where they differ.
    if (signature->size() != expected.size() || CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    return *payload;
}

} // namespace tessel_server
