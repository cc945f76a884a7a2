#pragma once
// LocalCookies: the stored sign-in token and preference values, in the app's table of the
// device's key/value store ("passport", "FirstLaunched", "Language"); a missing key reads
// as "". Static only. Main thread (the store is not thread-safe); every accessor throws
// engine::PreconditionError when no device is installed.
// Language() also writes the language code to the log at information level. The passport
// never reaches a log. SetPassport refuses a value with a line break (CR or LF): it could
// not travel in the "passport" header, so the sign-in that got it fails instead.
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace Networking::Runtime::ClientRequest {

class LocalCookies {
public:
    LocalCookies() = delete;

    static std::string Passport();
    static engine::Result<void> SetPassport(std::string_view _value);

    static std::string FirstLaunched();
    static engine::Result<void> SetFirstLaunched(std::string_view _value);

    // "zh-cn" or "en" as stored (or "" before the root component fixed it).
    static std::string Language();
};

} // namespace Networking::Runtime::ClientRequest
