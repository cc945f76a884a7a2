#pragma once
// JWTHelper: turns one base64url segment of a JSON Web Token into standard base64 (pads
// with "=" to a multiple of four, "-" -> "+", "_" -> "/"). Reading the claims of the
// stored token: split it at ".", convert the second segment, decode it with
// net::Base64Decode, and decode the text as a UserData record — DecodeTokenClaims does
// those steps. The signature is never checked here; the server checks the token.
#include <string>
#include <string_view>

#include "platform/engine/Result.h"
#include "server/Data/UserData.h"

namespace Networking::Runtime::ClientRequest {

class JWTHelper {
public:
    JWTHelper() = delete;

    static std::string JwtStringToBase64(std::string_view _jwtString);

    // The claims of a token "header.payload.signature"; fails (logged as an error) when the
    // token has no second segment, the payload is not base64 or not a JSON object. A claim
    // of another type than UserData's keeps its default and is logged as a warning: the
    // record never fails for one field.
    static engine::Result<Kiln_UIFramework::Runtime::Common::Data::UserData> DecodeTokenClaims(std::string_view _token);
};

} // namespace Networking::Runtime::ClientRequest
