#pragma once
// Jwt: JSON Web Tokens signed with HMAC-SHA256 ("HS256"), the form of the sign-in token.
// Stateless and thread-safe. Verify() accepts only a three-segment token whose header says
// HS256 and whose signature matches; the claims are the caller's to check.
#include <optional>
#include <string>
#include <string_view>

namespace tessel_server {

class Jwt {
public:
    // header {"alg":"HS256","typ":"JWT"} . payload . signature, each base64url without padding.
    static std::string Sign(std::string_view _payloadJson, std::string_view _secret);
    // The payload text, or nothing when the token is malformed, not HS256 or wrongly signed.
    static std::optional<std::string> Verify(std::string_view _token, std::string_view _secret);

    static std::string Base64UrlEncode(std::string_view _bytes);
    static std::optional<std::string> Base64UrlDecode(std::string_view _text);
};

} // namespace tessel_server
