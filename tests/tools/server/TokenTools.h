/*
 * Takes tokens apart and builds signed ones: SignToken() encodes header and payload, signs the
 * joined text and appends the signature, while Segments() and FromBase64Url() go the other way.
 */
#pragma once
// Test-side JSON Web Token reading and signing, independent of the server's code: the
// payload is decoded as the viewer does (base64url -> base64, then base64), and HS256
// signatures are made with OpenSSL directly.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include "platform/net/Base64.h"

namespace tessel_server_test {

// Empty parts are kept: "a..b" gives "a", "" and "b", and a text without a dot gives one part.
inline std::vector<std::string> Segments(const std::string& _token) {
    std::vector<std::string> parts;
    size_t start = 0, dot;
    while ((dot = _token.find('.', start)) != std::string::npos) {
        parts.push_back(_token.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(_token.substr(start));
    return parts;
}

// Padding is restored first: six characters get two "=". Input that does not decode gives a marker
// text that is not valid JSON.
inline std::string FromBase64Url(std::string _segment) {
    while (_segment.size() % 4 != 0) _segment += '=';
    for (char& c : _segment) c = c == '-' ? '+' : c == '_' ? '/' : c;
    auto decoded = net::Base64Decode(_segment);
    return decoded ? decoded.Value() : std::string("<not base64>");
}

inline std::string ToBase64Url(const std::string& _bytes) {
    std::string text = net::Base64Encode(_bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

inline std::string HmacSha256(const std::string& _data, const std::string& _key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), _key.data(), int(_key.size()), reinterpret_cast<const unsigned char*>(_data.data()), _data.size(),
         digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

inline std::string SignToken(const std::string& _headerJson, const std::string& _payloadJson, const std::string& _key) {
    std::string input = ToBase64Url(_headerJson) + "." + ToBase64Url(_payloadJson);
    // The signature covers the encoded text, not the JSON, so even a changed space in the JSON
    // would alter it.
    return input + "." + ToBase64Url(HmacSha256(input, _key));
}

} // namespace tessel_server_test
