/*
 * Extracts the claims from a token without checking its signature. DecodeTokenClaims cuts out the
 * payload segment, converts it to standard base64, decodes and parses it, then fills the record
 * through ReadClaims. Structural problems end in Failed, while a single unusable claim is only
 * collected and logged.
 */
#include "server/ClientRequest/JWTHelper.h"

#include <type_traits>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/json/Codec.h"
#include "platform/net/Base64.h"

namespace Networking::Runtime::ClientRequest {

using Kiln_UIFramework::Runtime::Common::Data::UserData;

namespace {

// Decodes field by field: a claim of an unexpected type (an "aud" list, a fractional "iat")
// keeps its default and is noted in _skipped instead of failing the whole record.
template <json::Record T>
void ReadClaims(const json::Reader& _in, T& _out, std::vector<std::string>& _skipped)
{
    // For a nested record, an error raised here is caught by the outer loop, so "data": 5 costs
    // only the data claim. At the top level it leaves the function and fails the whole decode.
    _in.ExpectObject();
    json::VisitFields<T>([&](const char* _key, auto _member) {
        auto field = _in.Member(_key);
        // A missing or null claim keeps its default and is not counted as skipped.
        if (!field || field->IsNull()) return;
        using Field = std::remove_cvref_t<decltype(_out.*_member)>;
        // The try sits inside the visit of one field, so the fields after a bad one are still
        // read.
        try {
            if constexpr (json::Record<Field>)
                ReadClaims(*field, _out.*_member, _skipped);
            else
                json::Codec<Field>::Read(*field, _out.*_member);
        } catch (const json::DecodeError& _error) {
            _skipped.emplace_back(_error.what());
        }
    });
}

// The failing paths of DecodeTokenClaims return through here, so each is logged once with the text
// the caller receives.
engine::Result<UserData> Failed(const std::string& _message)
{
    engine::Log::Error("Token claims not decoded: " + _message);
    return engine::Result<UserData>::Failure(_message);
}

} // namespace

std::string JWTHelper::JwtStringToBase64(std::string_view _jwtString)
{
    // Six characters gain two "=" to reach eight; a length that is already a multiple of four,
    // zero included, gains none.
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
    if (first == std::string_view::npos) return Failed("token: no payload segment");
    const size_t second = _token.find('.', first + 1);
    // In "ab.cde.f" the dots are at 2 and 6, so this takes 3 characters from position 3, "cde".
    // Without a second dot the rest of the token is the payload.
    const std::string_view payload =
        _token.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    auto bytes = net::Base64Decode(JwtStringToBase64(payload));
    if (!bytes) return Failed("token payload: " + bytes.Error());
    auto document = json::Value::Parse(bytes.Value());
    if (!document) return Failed("token payload: " + document.Error());

    UserData claims;
    std::vector<std::string> skipped;
    try {
        ReadClaims(json::Reader(document.Value()), claims, skipped);
    } catch (const json::DecodeError& _error) {
        return Failed(std::string("token payload: ") + _error.what());
    }
    for (const std::string& problem : skipped) engine::Log::Warning("Token claim skipped: " + problem);
    return engine::Result<UserData>::Success(std::move(claims));
}

} // namespace Networking::Runtime::ClientRequest
