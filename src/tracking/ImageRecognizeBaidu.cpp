/*
 * Looks up camera frames in a web picture search, in two steps. GetToken stores the access token;
 * StartRecognize then crops and encodes a frame and posts it with that token, and the reply runs
 * through OnRecognizeReply to the callback. Both requests complete later, so their callbacks share
 * the alive flag and touch the object only while it is true.
 */
#include "tracking/ImageRecognizeBaidu.h"

#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/json/Codec.h"
#include "platform/net/Base64.h"
#include "platform/net/WebRequest.h"
#include "platform/render/ImageCodec.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

namespace {

constexpr int JpegQuality = 50;
constexpr float ScoreThreshold = 0.65f;

// Writes the fewest digits that read back as the same double, so 0.65 is logged as "0.65" where
// std::to_string would give "0.650000".
std::string ShortestText(double _value) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, _value);
    return error == std::errc() ? std::string(text, end) : std::to_string(_value);
}

} // namespace

ImageRecognizeBaidu::ImageRecognizeBaidu(std::string _imageRecognizeTokenGateway, std::string _imageRecognizeRequestGateway,
                                         std::function<void(ImageBrief)> _onRecognized)
    : imageRecognizeTokenGateway(std::move(_imageRecognizeTokenGateway)),
      imageRecognizeRequestGateway(std::move(_imageRecognizeRequestGateway)),
      onRecognized(std::move(_onRecognized)) {}

ImageRecognizeBaidu::~ImageRecognizeBaidu() { *alive = false; }

void ImageRecognizeBaidu::PauseAlgorithm() { throw engine::NotImplementedError("ImageRecognizeBaidu cannot be paused"); }

void ImageRecognizeBaidu::ResumeAlgorithm() { throw engine::NotImplementedError("ImageRecognizeBaidu cannot be resumed"); }

void ImageRecognizeBaidu::GetToken() {
    // The callback holds its own copy of the shared flag, which therefore outlives this object;
    // testing the member itself would read freed memory once the recognizer is gone.
    std::shared_ptr<bool> guard = alive;
    http::WebRequest::Get(imageRecognizeTokenGateway, {}, [this, guard](const http::WebResult& _result) {
        if (!*guard) return;
        if (!_result.Ok()) {
            engine::Log::Error(_result.Error);
            return;
        }
        auto token = json::Decode<TokeResult>(_result.Body);
        if (!token) {
            engine::Log::Error(token.Error());
            return;
        }
        tokenString = token.Value().access_token;
    });
}

void ImageRecognizeBaidu::StartRecognize(const render::Texture& _cameraFrame) {
    // Without a token the frame is dropped, not queued, so the caller has to offer a later one.
    if (tokenString.empty()) return;
    std::string picture = GetFrameBytes(_cameraFrame);
    std::shared_ptr<bool> guard = alive;
    // The token is appended with no separator, so the gateway text must already end where the
    // token value belongs.
    http::WebRequest::Post(
        imageRecognizeRequestGateway + tokenString, {{"image", std::move(picture)}},
        [this, guard](const http::WebResult& _result) {
            if (!*guard) return;
            if (!_result.Ok()) {
                engine::Log::Error(_result.Error);
                return;
            }
            OnRecognizeReply(_result.Body);
        },
        {{"Content-Type", "application/x-www-form-urlencoded"}});
}

void ImageRecognizeBaidu::OnRecognizeReply(const std::string& _body) {
    auto reply = json::Decode<ImageRequest>(_body);
    if (!reply) {
        engine::Log::Error(reply.Error());
        return;
    }
    const std::vector<ResultItem>& result = reply.Value().result;
    if (result.empty()) return;
    // Only the first entry is judged and nothing is sorted here, which relies on the service
    // listing its best match first.
    const ResultItem& best = result.front();
    engine::Log::Info("Current Score: " + ShortestText(best.score));
    // The service's scores are compared at the precision the threshold is kept in: 0.65 itself does not pass.
    if (!(static_cast<float>(best.score) > ScoreThreshold)) return;
    // The brief is JSON text inside the JSON reply, so it needs a decode of its own.
    auto brief = json::Decode<ImageBrief>(best.brief);
    if (!brief) {
        engine::Log::Error(brief.Error());
        return;
    }
    if (onRecognized) onRecognized(std::move(brief).Value());
}

std::string ImageRecognizeBaidu::GetFrameBytes(const render::Texture& _cameraFrame) {
    const int width = _cameraFrame.Width();
    const int height = _cameraFrame.Height();
    // The block cannot reach past the frame, as its size is taken from what is left after the
    // corner: 1920 x 1080 gives the corner (576, 324) and a size of 940 x 529, ending at column
    // 1516 and row 853. The casts drop the fractions.
    const int x0 = static_cast<int>(static_cast<float>(width) * 0.3f);
    const int y0 = static_cast<int>(static_cast<float>(height) * 0.3f);
    const int blockWidth = static_cast<int>(static_cast<float>(width - x0) * 0.7f);
    const int blockHeight = static_cast<int>(static_cast<float>(height - y0) * 0.7f);
    resizeTexture = render::Texture::Create(blockWidth, blockHeight, render::TextureFormat::RGB24, false);
    std::vector<render::Color32> pixels = _cameraFrame.GetPixels32(x0, y0, blockWidth, blockHeight);
    resizeTexture->SetPixels32(0, 0, blockWidth, blockHeight, pixels);
    resizeTexture->Apply();
    auto jpeg = render::ImageCodec::EncodeJpeg(*resizeTexture, JpegQuality);
    if (!jpeg) {
        engine::Log::Error("Camera frame could not be encoded: " + jpeg.Error());
        return {};
    }
    const std::vector<uint8_t>& bytes = jpeg.Value();
    return net::Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// An empty token makes StartRecognize return at once, and without the callback a search reply
// still on its way is decoded but not reported.
void ImageRecognizeBaidu::Dispose() {
    if (resizeTexture) resizeTexture->Destroy();
    resizeTexture.reset();
    tokenString.clear();
    onRecognized = nullptr;
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
