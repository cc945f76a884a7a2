// Token payloads: base64url segments (with or without padding, with "-" and "_") convert to
// standard base64 and decode to the same bytes a standard encoder started from.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>
#include <string>

#include "platform/engine/Log.h"
#include "platform/net/Base64.h"
#include "server/ClientRequest/JWTHelper.h"

namespace {

using Networking::Runtime::ClientRequest::JWTHelper;

// The reference: OpenSSL's standard base64, turned into unpadded base64url as JWT writers do.
std::string ReferenceBase64(const std::string& _bytes)
{
    std::string out(4 * ((_bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(_bytes.data()), static_cast<int>(_bytes.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string ReferenceBase64Url(const std::string& _bytes)
{
    std::string text = ReferenceBase64(_bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

TEST(JWTHelperTest, PadsAndTranslatesTheUrlAlphabet)
{
    EXPECT_EQ(JWTHelper::JwtStringToBase64("Zm9v"), "Zm9v");
    EXPECT_EQ(JWTHelper::JwtStringToBase64("Zm9vYg"), "Zm9vYg==");
    EXPECT_EQ(JWTHelper::JwtStringToBase64("Zm9vYmE"), "Zm9vYmE=");
    EXPECT_EQ(JWTHelper::JwtStringToBase64("a-b_c-d_"), "a+b/c+d/");
    EXPECT_EQ(JWTHelper::JwtStringToBase64(""), "");
}

TEST(JWTHelperTest, PayloadsOfEveryPaddingDecodeToTheClaimsTheWriterEncoded)
{
    // Claim texts chosen so that their encodings need 0, 1 and 2 padding characters, and
    // contain both "-" and "_" in base64url ("?>" and "~~" produce "+" and "/" bytes).
    const std::string claims[] = {
        R"({"iss":"tessel-server","aud":"tessel-viewer","iat":1700000000,"nbf":1700000000,)"
        R"("data":{"user_id":7,"nickname":"?>~~?>","headimg":"https://127.0.0.1/a.png"},"exp":1702592000})",
        R"({"iss":"a","data":{"user_id":8,"nickname":"~~~?>>","headimg":"h"},"exp":123,"extra":"?"})",
        R"({"iss":"ab","data":{"user_id":9,"nickname":"??>>~~~","headimg":"hi"},"jti":"x-y"})",
    };
    bool sawPadding[3] = {false, false, false};
    bool sawDash = false, sawUnderscore = false;
    for (const std::string& text : claims) {
        const std::string segment = ReferenceBase64Url(text);
        sawPadding[(4 - segment.size() % 4) % 4] = true;
        sawDash |= segment.find('-') != std::string::npos;
        sawUnderscore |= segment.find('_') != std::string::npos;

        auto bytes = net::Base64Decode(JWTHelper::JwtStringToBase64(segment));
        ASSERT_TRUE(bytes.Ok()) << bytes.Error();
        EXPECT_EQ(bytes.Value(), text);

        auto decoded = JWTHelper::DecodeTokenClaims("eyJhbGciOiJIUzI1NiJ9." + segment + ".c2ln");
        ASSERT_TRUE(decoded.Ok()) << decoded.Error();
        EXPECT_FALSE(decoded->data.nickname.empty());
        EXPECT_GT(decoded->data.user_id, 6);
    }
    EXPECT_TRUE(sawPadding[0] && sawPadding[1] && sawPadding[2]) << "the cases must cover every padding length";
    EXPECT_TRUE(sawDash && sawUnderscore) << "the cases must contain '-' and '_'";

    auto first = JWTHelper::DecodeTokenClaims("h." + ReferenceBase64Url(claims[0]) + ".s");
    ASSERT_TRUE(first.Ok());
    EXPECT_EQ(first->iss, "tessel-server");
    EXPECT_EQ(first->aud, "tessel-viewer");
    EXPECT_EQ(first->iat, 1700000000);
    EXPECT_EQ(first->data.user_id, 7);
    EXPECT_EQ(first->data.nickname, "?>~~?>");
    EXPECT_EQ(first->data.headimg, "https://127.0.0.1/a.png");
    EXPECT_EQ(first->exp, 1702592000);
}

TEST(JWTHelperTest, NonAsciiClaimsSurviveAsUtf8)
{
    const std::string text = R"({"data":{"user_id":1,"nickname":"游客"}})";
    auto decoded = JWTHelper::DecodeTokenClaims("h." + ReferenceBase64Url(text) + ".s");
    ASSERT_TRUE(decoded.Ok()) << decoded.Error();
    EXPECT_EQ(decoded->data.nickname, "游客");
}

TEST(JWTHelperTest, ClaimsOfOtherShapesNeverCostTheUserFields)
{
    // Valid tokens as other issuers write them: times past 2038, an audience list, a
    // fractional issued-at, a user number as text. The fields the app shows still arrive.
    const std::string user = R"("data":{"user_id":7,"nickname":"n","headimg":"h"})";
    struct Case {
        const char* Name;
        std::string Claims;
        int64_t Exp;
        size_t Warnings;
    } cases[] = {
        {"after 2038", R"({"iat":4102444800,"nbf":4102444800,)" + user + R"(,"exp":4105036800})", 4105036800, 0},
        {"audience list", R"({"aud":["tessel-viewer","web"],)" + user + R"(,"exp":1})", 1, 1},
        {"fractional iat", R"({"iat":1700000000.5,)" + user + R"(,"exp":2})", 2, 1},
        {"iss a number", R"({"iss":5,"nbf":"soon",)" + user + R"(,"exp":3})", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::LogCapture log;
        auto decoded = JWTHelper::DecodeTokenClaims("h." + ReferenceBase64Url(c.Claims) + ".s");
        ASSERT_TRUE(decoded.Ok()) << decoded.Error();
        EXPECT_EQ(decoded->data.nickname, "n");
        EXPECT_EQ(decoded->data.headimg, "h");
        EXPECT_EQ(decoded->data.user_id, 7);
        EXPECT_EQ(decoded->exp, c.Exp);
        EXPECT_EQ(log.Count(engine::LogLevel::Warning), c.Warnings);
    }

    // A user number as text loses only itself.
    engine::LogCapture log;
    auto text = JWTHelper::DecodeTokenClaims("h." + ReferenceBase64Url(R"({"data":{"user_id":"7","headimg":"h"}})") + ".s");
    ASSERT_TRUE(text.Ok()) << text.Error();
    EXPECT_EQ(text->data.user_id, 0);
    EXPECT_EQ(text->data.headimg, "h");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Token claim skipped: field 'data.user_id': expected an integer, got a string"));
}

TEST(JWTHelperTest, MalformedTokensFailInsteadOfGivingClaims)
{
    engine::LogCapture log;
    EXPECT_FALSE(JWTHelper::DecodeTokenClaims("").Ok());
    EXPECT_FALSE(JWTHelper::DecodeTokenClaims("no-dots").Ok());
    EXPECT_FALSE(JWTHelper::DecodeTokenClaims("h.!!!!.s").Ok());
    EXPECT_FALSE(JWTHelper::DecodeTokenClaims("h.A.s").Ok());                             // a lone sextet
    EXPECT_FALSE(JWTHelper::DecodeTokenClaims("h." + ReferenceBase64Url("[1,2]") + ".s").Ok());  // not an object
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 5u) << "every failure is logged";
}

TEST(Base64Test, MatchesTheStandardEncoderOnRandomBytesOfEveryLength)
{
    std::mt19937 random(1234);
    for (size_t length = 0; length < 70; ++length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        const std::string reference = ReferenceBase64(bytes);
        EXPECT_EQ(net::Base64Encode(bytes), reference);
        auto decoded = net::Base64Decode(reference);
        ASSERT_TRUE(decoded.Ok()) << decoded.Error();
        EXPECT_EQ(decoded.Value(), bytes);
    }
}

TEST(Base64Test, RejectsWhatIsNotStandardBase64)
{
    EXPECT_EQ(net::Base64Decode("Zm9").Error(), "base64: length 3 is not a multiple of four");
    EXPECT_EQ(net::Base64Decode("Zm-v").Error(), "base64: invalid character at position 2");
    EXPECT_FALSE(net::Base64Decode("Z===").Ok());
    EXPECT_FALSE(net::Base64Decode("Zg==Zm9v").Ok());
    EXPECT_EQ(net::Base64Decode("").Value(), "");
}

} // namespace
