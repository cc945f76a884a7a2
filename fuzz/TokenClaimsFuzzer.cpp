// The stored sign-in token's payload: base64url conversion, base64, then the claims record.
#include "FuzzInput.h"
#include "server/ClientRequest/JWTHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size) {
    auto text = fuzz::AsText(_data, _size);
    (void)Networking::Runtime::ClientRequest::JWTHelper::JwtStringToBase64(text);
    (void)Networking::Runtime::ClientRequest::JWTHelper::DecodeTokenClaims(text);
    return 0;
}
