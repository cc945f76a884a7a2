#pragma once
// The claims of the sign-in token's payload (not an API reply). Claims beyond these are
// dropped when decoding. Numeric claims are 64-bit: times run past 2038.
#include <cstdint>
#include <string>

#include "platform/json/Record.h"

namespace Kiln_UIFramework::Runtime::Common::Data {

struct DataDetail {
    int64_t user_id = 0;
    std::string nickname;
    std::string headimg;  // avatar image URL
};
TESSEL_JSON_RECORD(DataDetail, user_id, nickname, headimg)

struct UserData {
    std::string iss;
    std::string aud;
    int64_t iat = 0;  // seconds since the Unix epoch
    int64_t nbf = 0;
    DataDetail data;
    int64_t exp = 0;
};
TESSEL_JSON_RECORD(UserData, iss, aud, iat, nbf, data, exp)

} // namespace Kiln_UIFramework::Runtime::Common::Data
