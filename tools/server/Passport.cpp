/*
 * Keeps the signing secret on disk, turns users into signed tokens that expire, and turns such
 * tokens back into user ids. Issue and Check use the same secret, so replacing it invalidates the
 * tokens issued before. Both take the current time, in seconds, from the caller.
 */
#include "Passport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include "Jwt.h"

namespace tessel_server {
namespace {

constexpr size_t kSecretBytes = 32;

std::string Errno(const std::filesystem::path& _file, const char* _what) {
    return _file.string() + ": cannot " + _what + " (" + std::strerror(errno) + ")";
}

} // namespace

engine::Result<std::string> Passport::LoadOrCreateSecret(const std::filesystem::path& _file) {
    using R = engine::Result<std::string>;
    int fd = ::open(_file.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a missing file leads to a new secret. Any other failure to open is reported, since a
    // fresh secret would refuse all earlier tokens.
    if (fd < 0 && errno == ENOENT) {
        unsigned char bytes[kSecretBytes];
        if (RAND_bytes(bytes, int(sizeof bytes)) != 1) return R::Failure("cannot draw random bytes for the signing secret");
        // O_EXCL makes this fail if the file has appeared since the first attempt, so a secret
        // written by another process is not overwritten.
        fd = ::open(_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return R::Failure(Errno(_file, "be created"));
        bool written = ::write(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes) && ::fsync(fd) == 0;
        ::close(fd);
        // A short write counts as a failure. The file is removed, or the next start would find a
        // secret that is too short.
        if (!written) {
            ::unlink(_file.c_str());
            return R::Failure(Errno(_file, "be written"));
        }
        return R::Success(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    }
    if (fd < 0) return R::Failure(Errno(_file, "be read"));
    // A secret others may read is narrowed to the owner before use.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    std::string secret;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) secret.append(buffer, size_t(n));
    ::close(fd);
    if (n < 0) return R::Failure(Errno(_file, "be read"));
    // The bytes are used as they stand, a trailing newline included; a longer secret is accepted.
    if (secret.size() < kSecretBytes) return R::Failure(_file.string() + ": the signing secret is shorter than 32 bytes");
    return R::Success(std::move(secret));
}

std::string Passport::Issue(const PassportUser& _user, int64_t _now) const {
    // With _now at 1000, exp is 2593000, thirty days later.
    nlohmann::ordered_json claims = {
        {"iss", kIssuer},
        {"aud", kAudience},
        {"iat", _now},
        {"nbf", _now},
        {"exp", _now + kLifetimeSeconds},
        {"data", {{"user_id", _user.UserId}, {"nickname", _user.Nickname}, {"headimg", _user.Headimg}}},
    };
    // ASCII only: the viewer reads the decoded payload as ASCII text, so other characters
    // travel as \u escapes.
    return Jwt::Sign(claims.dump(-1, ' ', true), secret);
}

Passport::Checked Passport::Check(std::string_view _token, int64_t _now) const {
    if (_token.empty()) return {};
    Checked invalid{State::Invalid, 0};
    // Whatever a malformed token trips on is an invalid token, never a failed request.
    try {
        auto payload = Jwt::Verify(_token, secret);
        if (!payload) return invalid;
        nlohmann::json claims = nlohmann::json::parse(*payload, nullptr, false);
        if (!claims.is_object()) return invalid;
        // at() and get() throw on a missing claim or a wrong type, which the catch below turns
        // into Invalid.
        if (claims.at("iss").get<std::string>() != kIssuer || claims.at("aud").get<std::string>() != kAudience)
            return invalid;
        if (claims.at("nbf").get<int64_t>() > _now + kLeewaySeconds) return invalid;
        // With exp at 1000 the token passes up to 1060 and fails at 1061.
        if (claims.at("exp").get<int64_t>() + kLeewaySeconds < _now) return invalid;
        int userId = claims.at("data").at("user_id").get<int>();
        if (userId <= 0) return invalid;
        return {State::Valid, userId};
    } catch (const std::exception&) {
        return invalid;
    }
}

} // namespace tessel_server
