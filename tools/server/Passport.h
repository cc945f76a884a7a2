#pragma once
// Passport: the server's sign-in tokens. Issue() signs an HS256 JSON Web Token with the
// claims iss, aud, iat, nbf, exp and data {user_id, nickname, headimg}; Check() verifies
// one taken from the "passport" header. The secret lives in the data folder (file mode
// 0600), is created on first start and is never printed or logged; neither are tokens.
// Thread-safe after construction.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace tessel_server {

struct PassportUser {
    int UserId = 0;
    std::string Nickname;
    std::string Headimg;  // avatar URL
};

class Passport {
public:
    static constexpr const char* kIssuer = "tessel-server";
    static constexpr const char* kAudience = "tessel-viewer";
    static constexpr int64_t kLifetimeSeconds = 30 * 24 * 3600;
    static constexpr int64_t kLeewaySeconds = 60;  // clock skew allowed on nbf and exp

    // Reads the secret file, or creates it (32 random bytes, mode 0600) when it is missing.
    static engine::Result<std::string> LoadOrCreateSecret(const std::filesystem::path& _file);

    explicit Passport(std::string _secret) : secret(std::move(_secret)) {}

    std::string Issue(const PassportUser& _user, int64_t _now) const;

    enum class State { Absent, Valid, Invalid };
    struct Checked {
        State Outcome = State::Absent;
        int UserId = 0;  // when Valid
    };
    // Empty text is Absent (the client before its first sign-in); anything that is not a
    // token of ours, well signed, with our issuer and audience and inside nbf..exp, is Invalid.
    Checked Check(std::string_view _token, int64_t _now) const;

private:
    std::string secret;
};

} // namespace tessel_server
