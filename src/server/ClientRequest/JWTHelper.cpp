#include "server/ClientRequest/JWTHelper.h"

#include "platform/json/Codec.h"
#include "platform/net/Base64.h"

namespace Networking::Runtime::ClientRequest {

using Kiln_UIFramework::Runtime::Common::Data::UserData;

std::string JWTHelper::JwtStringToBase64(std::string_view _jwtString)
{
    std::string text(_jwtString);
    while (text.size() % 4 != 0) text.push_back('=');
    for (char& c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    return text;
}

engine::Result<UserData> JWTHelper::DecodeTokenClaims(std::string_view _token)
{
    const size_t first = _token.find('.');
    if (first == std::string_view::npos) return engine::Result<UserData>::Failure("token: no payload segment");
    const size_t second = _token.find('.', first + 1);
    const std::string_view payload =
        _token.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    auto bytes = net::Base64Decode(JwtStringToBase64(payload));
    if (!bytes) return engine::Result<UserData>::Failure("token payload: " + bytes.Error());
    auto claims = json::Decode<UserData>(bytes.Value());
    if (!claims) return engine::Result<UserData>::Failure("token payload: " + claims.Error());
    return claims;
}

} // namespace Networking::Runtime::ClientRequest
