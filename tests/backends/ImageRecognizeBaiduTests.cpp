// The cloud image-search recognizer against a loopback service in the service's format: the
// token exchange, the cropped JPEG block of a real camera frame, the score threshold.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CloudRecognizerWorld.h"
#include "platform/net/Base64.h"
#include "platform/render/ImageCodec.h"
#include "tracking/CloudRecognizeSettings.h"
#include "tracking/ImageRecognizeBaidu.h"

namespace tessel_test {
namespace {

using namespace TesselModule::Runtime::Cores::ARAlgorithm;

constexpr const char* TokenPath = "/oauth/2.0/token";
constexpr const char* SearchPath = "/rest/2.0/image-classify/v1/realtime_search/same_hq/search";
constexpr const char* ApiKey = "client-id-7Gq";
// Contains characters with a meaning in a URL (/, +, & and =), so it reaches the stub intact only
// if the recognizer escapes it in the query.
constexpr const char* SecretKey = "s3cret/+&=key";
constexpr const char* Token = "24.access-token-81f";

// The entries go inside the array brackets: an empty text gives an empty list, and several entries
// are joined with commas by the caller.
std::string SearchReply(std::string_view _results) {
    return R"({"has_more": "false", "log_id": 3917, "result_num": 1, "result": [)" + std::string(_results) + "]}";
}

// "brief" is JSON inside a JSON string, hence the escaped quotes, and has to be decoded a second
// time. The score is passed as text so that it stands in the reply exactly as written.
std::string Entry(const char* _score) {
    return std::string(R"({"score": )") + _score +
           R"(, "brief": "{\"appName\":\"Castle\",\"appUniqueId\":\"castle-01\",\"appStatus\":\"Release\"}", "cont_sign": "1,2"})";
}

class ImageRecognizeBaiduTest : public CloudRecognizerWorld {
protected:
    void SetUp() override {
        CloudRecognizerWorld::SetUp();
        settings.Set("BaiduTokenUrl", stub.Origin() + TokenPath);
        settings.Set("BaiduApiKey", ApiKey);
        settings.Set("BaiduSecretKey", SecretKey);
        // The setting ends in "access_token=" because the recognizer appends the token to it.
        settings.Set("BaiduRecognizeUrl", stub.Origin() + SearchPath + "?access_token=");
        // The default token reply. A test that needs a held or failing one replaces it before it
        // calls Initialize().
        stub.SetReply(TokenPath, {200, std::string(R"({"refresh_token": "25.r", "expires_in": 2592000, "scope": "brain_all_scope",
                                   "session_key": "k", "access_token": ")") + Token + R"(", "session_secret": "s"})"});
    }

    // The callback captures the fixture and fills its list, so a recognizer must not outlive the
    // test; the tests keep theirs as locals.
    ImageRecognizeBaidu MakeRecognizer() {
        return ImageRecognizeBaidu(CloudRecognizeSettings::BaiduTokenGateway(), CloudRecognizeSettings::BaiduRequestGateway(),
                                   [this](ImageBrief _brief) { reported.push_back(std::move(_brief)); });
    }
    bool WaitForToken(ImageRecognizeBaidu& _recognizer) {
        return StepUntil([&] { return _recognizer.GetTokenString() == Token; });
    }
    // Counts requests that reached the stub. The recognizer may not have handled the reply yet, so
    // a test has to wait further before it checks results.
    bool WaitForSearches(size_t _count) {
        return StepUntil([&] { return stub.Requests(SearchPath).size() >= _count; });
    }

    std::vector<ImageBrief> reported;
};

// The frame is not sent while the token is outstanding; once it arrived, the block goes out
// as the JPEG of quality 50 of the crop, with the token appended to the URL.
TEST_F(ImageRecognizeBaiduTest, SendsNothingBeforeTheTokenThenPostsTheCroppedFrame) {
    if (!GraphicsAvailable()) GTEST_SKIP() << "no graphics device";
    StubReply heldToken{200, std::string(R"({"access_token": ")") + Token + "\"}"};
    heldToken.Held = true;
    stub.SetReply(TokenPath, heldToken);
    stub.SetReply(SearchPath, {200, SearchReply(Entry("0.91"))});
    ImageRecognizeBaidu recognizer = MakeRecognizer();
    recognizer.Initialize();
    // The stub records a request before it holds the reply, so the token request can be checked
    // while its answer is outstanding.
    ASSERT_TRUE(StepUntil([&] { return stub.Requests(TokenPath).size() == 1; }));
    const StubRequest tokenRequest = stub.Requests(TokenPath).front();
    EXPECT_EQ(tokenRequest.Method, "GET");
    EXPECT_EQ(tokenRequest.QueryValue("grant_type"), "client_credentials");
    EXPECT_EQ(tokenRequest.QueryValue("client_id"), ApiKey);
    EXPECT_EQ(tokenRequest.QueryValue("client_secret"), SecretKey);

    render::Texture* frame = CameraFrame();
    ASSERT_NE(frame, nullptr);
    recognizer.StartRecognize(*frame);
    // Gives a request sent by mistake 20 frames to show up before the list is checked.
    StepFrames(20);
    EXPECT_TRUE(stub.Requests(SearchPath).empty());
    // IsSupported() goes with the cropped block, not with the token: the crop test below gets true
    // without ever fetching one.
    EXPECT_FALSE(recognizer.IsSupported());

    stub.Release(TokenPath);
    ASSERT_TRUE(WaitForToken(recognizer));
    // The frame offered before the token was dropped, not queued, so it is offered again. The
    // single search request counted below confirms that.
    recognizer.StartRecognize(*frame);
    ASSERT_TRUE(StepUntil([&] { return !reported.empty(); }));
    ASSERT_EQ(stub.Requests(SearchPath).size(), 1u);
    const StubRequest search = stub.Requests(SearchPath).front();
    EXPECT_EQ(search.Method, "POST");
    EXPECT_EQ(search.QueryValue("access_token"), Token);
    EXPECT_EQ(search.Header("Content-Type"), "application/x-www-form-urlencoded");

    ASSERT_TRUE(recognizer.IsSupported());
    const render::Texture& block = *recognizer.GetResizeTexture();
    // FormValue has already undone the URL encoding, so what is left is plain base64 of the JPEG.
    auto sent = net::Base64Decode(search.FormValue("image"));
    ASSERT_TRUE(sent) << sent.Error();
    // Encoding the recognizer's own block again at the same quality must give the same bytes,
    // which also proves that this block is what was sent.
    auto expected = render::ImageCodec::EncodeJpeg(block, 50);
    ASSERT_TRUE(expected) << expected.Error();
    EXPECT_EQ(sent.Value(), std::string(expected->begin(), expected->end()));

    EXPECT_EQ(reported[0].appName, "Castle");
    EXPECT_EQ(reported[0].appUniqueId, "castle-01");
    EXPECT_EQ(reported[0].appStatus, "Release");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Current Score: 0.91"));
    // The key and the secret travel in the token URL and the token in the search URL, so a logged
    // URL would give them away.
    for (const char* secret : {SecretKey, Token, ApiKey}) ExpectNotLogged(secret);
}

// Above 0.65 at 32-bit precision reports the first entry; 0.65 itself, an empty list and a
// failed search report nothing.
TEST_F(ImageRecognizeBaiduTest, ReportsOnlyAFirstEntryScoredAboveTheThreshold) {
    ImageRecognizeBaidu recognizer = MakeRecognizer();
    recognizer.Initialize();
    ASSERT_TRUE(WaitForToken(recognizer));
    // A blank texture will do, because the scripted score decides the outcome and not the picture.
    auto frame = render::Texture::Create(64, 48, render::TextureFormat::RGB24, false);
    // The 0.65 case guards the precision: as a 32-bit number 0.65 is about 0.64999998, so a 64-bit
    // score held against it would count as above. "second better" shows that a 0.99 in second
    // place does not help a first entry of 0.3.
    const struct {
        const char* Case;
        StubReply Reply;
        bool Reports;
        const char* Logged;  // an error line, when the reply is one to complain about
    } cases[] = {
        {"0.66", {200, SearchReply(Entry("0.66") + "," + Entry("0.2"))}, true, nullptr},
        {"0.65", {200, SearchReply(Entry("0.65"))}, false, nullptr},
        {"second better", {200, SearchReply(Entry("0.3") + "," + Entry("0.99"))}, false, nullptr},
        {"empty result", {200, SearchReply("")}, false, nullptr},
        {"service error", {500, "busy"}, false, "HTTP/1.1 500 Internal Server Error"},
    };
    // Runs on over the cases, because the stub keeps earlier requests; the third case waits for
    // three.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // List and log are emptied so that the wait below cannot end on the traces of the case
        // before.
        reported.clear();
        log.Clear();
        stub.SetReply(SearchPath, c.Reply);
        recognizer.StartRecognize(*frame);
        ASSERT_TRUE(WaitForSearches(++sent));
        // The reply is handled once its score line (or the error) is logged; an empty list logs nothing.
        StepUntil([&] { return !reported.empty() || log.ContainsPart(engine::LogLevel::Info, "Current Score: ") ||
                               log.Count(engine::LogLevel::Error) > 0; }, 60);
        // The wait above may run out without a result, as it does for the empty list, so its
        // outcome is not checked. These frames leave time for a report that comes after the score
        // line.
        StepFrames(5);
        EXPECT_EQ(reported.size(), c.Reports ? 1u : 0u);
        if (c.Logged) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.Logged));
        }
    }
    // The log was last cleared for the service error, so this bounds the error lines of that case
    // alone.
    EXPECT_TRUE(log.Count(engine::LogLevel::Error) <= 1u);
}

TEST_F(ImageRecognizeBaiduTest, ATokenErrorIsLoggedAndKeepsRecognitionOff) {
    // Replaces the good token reply from SetUp before the recognizer asks for it.
    stub.SetReply(TokenPath, {401, R"({"error": "invalid_client"})"});
    ImageRecognizeBaidu recognizer = MakeRecognizer();
    recognizer.Initialize();
    ASSERT_TRUE(StepUntil([&] { return log.Contains(engine::LogLevel::Error, "HTTP/1.1 401 Unauthorized"); }));
    auto frame = render::Texture::Create(64, 48, render::TextureFormat::RGB24, false);
    recognizer.StartRecognize(*frame);
    // Leaves time for a search that should not happen; with the token still empty, nothing may
    // reach the stub.
    StepFrames(10);
    EXPECT_TRUE(recognizer.GetTokenString().empty());
    EXPECT_TRUE(stub.Requests(SearchPath).empty());
    ExpectNotLogged(SecretKey);
}

// The block starts at 30 % of the width and height (rows from the bottom) and spans 70 % of
// the rest, truncated; Dispose lets go of it and of the token.
TEST_F(ImageRecognizeBaiduTest, CropsTheBlockOfTheFrame) {
    // For 640 x 480 the block starts at 192, 144. The rest is 448 x 336, and 70 % of it is 313.6 x
    // 235.2, cut to 313 x 235.
    const struct {
        int Width, Height, X, Y, BlockWidth, BlockHeight;
    } cases[] = {
        {640, 480, 192, 144, 313, 235},
        {1000, 1000, 300, 300, 490, 490},
    };
    // Not initialized, so no token is asked for: cropping and encoding work without one.
    ImageRecognizeBaidu recognizer = MakeRecognizer();
    EXPECT_THROW(recognizer.PauseAlgorithm(), engine::NotImplementedError);
    EXPECT_THROW(recognizer.ResumeAlgorithm(), engine::NotImplementedError);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        auto frame = render::Texture::Create(c.Width, c.Height, render::TextureFormat::RGBA32, false);
        std::vector<render::Color32> pixels;
        // Each pixel gets its own colour, so a block shifted by one pixel is noticed. Red and
        // green hold the low parts of x and y, blue the high parts: (300, 300) becomes 44, 44, 17.
        // Rows are added from the bottom up.
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                pixels.push_back({static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256),
                                  static_cast<uint8_t>((x / 256) * 16 + y / 256), 255});
        frame->SetPixels32(pixels);
        frame->Apply();

        const std::string text = recognizer.GetFrameBytes(*frame);
        ASSERT_NE(recognizer.GetResizeTexture(), nullptr);
        const render::Texture& block = *recognizer.GetResizeTexture();
        EXPECT_EQ(block.Width(), c.BlockWidth);
        EXPECT_EQ(block.Height(), c.BlockHeight);
        EXPECT_EQ(block.Format(), render::TextureFormat::RGB24);
        // Two opposite corners fix both the start and the extent. For 640 x 480 the last pixel of
        // the block is the frame's (504, 378).
        EXPECT_EQ(block.GetPixel32(0, 0), frame->GetPixel32(c.X, c.Y));
        EXPECT_EQ(block.GetPixel32(c.BlockWidth - 1, c.BlockHeight - 1),
                  frame->GetPixel32(c.X + c.BlockWidth - 1, c.Y + c.BlockHeight - 1));
        auto jpeg = net::Base64Decode(text);
        ASSERT_TRUE(jpeg) << jpeg.Error();
        // JPEG loses detail, so only the size of the decoded picture is compared, not its pixels.
        auto decoded = render::ImageCodec::DecodeJpegPixels(
            std::vector<uint8_t>(jpeg.Value().begin(), jpeg.Value().end()), render::TextureFormat::RGB24);
        ASSERT_TRUE(decoded) << decoded.Error();
        EXPECT_EQ(decoded->Width, c.BlockWidth);
        EXPECT_EQ(decoded->Height, c.BlockHeight);
    }
    EXPECT_TRUE(recognizer.IsSupported());
    // Drops the block, so IsSupported() turns false again.
    recognizer.Dispose();
    EXPECT_FALSE(recognizer.IsSupported());
    EXPECT_TRUE(recognizer.GetTokenString().empty());
}

} // namespace
} // namespace tessel_test
