#pragma once
// Reply of "/api/login". passport is the sign-in token (three base64url segments joined by
// "."), stored under "passport"; its payload decodes as UserData (see JWTHelper).
#include <string>

#include "platform/json/Record.h"

namespace Kiln_UIFramework::Runtime::Common::Data {

struct PassportData {
    std::string passport;
};
TESSEL_JSON_RECORD(PassportData, passport)

struct SignUpData {
    int code = 0;
    std::string msg;
    PassportData data;
};
TESSEL_JSON_RECORD(SignUpData, code, msg, data)

} // namespace Kiln_UIFramework::Runtime::Common::Data
