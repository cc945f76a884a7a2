/*
 * Turns an address into a sprite in a chain: Create tests the text with IsUrl and starts the
 * download, whose completion hands the body to SetPicture, which decodes it through DecodeTexture
 * and sets the sprite. A step that fails ends the chain and leaves the image as it was. The
 * compiled pattern is the one thing kept between calls.
 */
#include "pages/CreateSpriteFromURL.h"

#include <memory>
#include <span>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/net/WebRequest.h"
#include "platform/render/ImageCodec.h"
#include "platform/ui/Sprite.h"

namespace Kiln_UIFramework::Runtime::Common {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* _code) const { pcre2_code_free(_code); }
};
struct MatchDeleter {
    void operator()(pcre2_match_data* _data) const { pcre2_match_data_free(_data); }
};

std::string ErrorText(int _code) {
    PCRE2_UCHAR buffer[256];
    // PCRE2 cuts a message that is too long for the buffer but still ends it with a zero, so the
    // conversion below stays inside it.
    pcre2_get_error_message(_code, buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
}

// Compiled once; null (with the error logged) when the pattern is refused.
const pcre2_code* Pattern() {
    // The static is set even when compiling fails: the error is logged once, and IsUrl then
    // returns false for every text.
    static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(CreateSpriteFromURL::kPattern), PCRE2_ZERO_TERMINATED,
                                             PCRE2_UTF, &error, &offset, nullptr);
        if (!compiled) engine::Log::Error("CreateSpriteFromURL: the address pattern does not compile: " + ErrorText(error));
        return std::unique_ptr<pcre2_code, CodeDeleter>(compiled);
    }();
    return code.get();
}

} // namespace

// The pattern wants at least one dot in the host, so an address whose host is just localhost is
// refused.
bool CreateSpriteFromURL::IsUrl(const std::string& _url) {
    if (_url.empty()) return false;
    const pcre2_code* code = Pattern();
    if (!code) return false;
    std::unique_ptr<pcre2_match_data, MatchDeleter> match(pcre2_match_data_create_from_pattern(code, nullptr));
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(_url.data()), _url.size(), 0, 0, match.get(), nullptr);
    if (result >= 0) return true;
    // No match is an ordinary answer and stays silent. Other negative codes mean that the search
    // itself failed, for instance on text that is not valid UTF-8, which PCRE2_UTF requires.
    if (result != PCRE2_ERROR_NOMATCH) engine::Log::Error("CreateSpriteFromURL.IsUrl: " + ErrorText(result));
    return false;
}

std::shared_ptr<render::Texture> CreateSpriteFromURL::DecodeTexture(const std::string& _bytes) {
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(_bytes.data()), _bytes.size());
    auto texture = render::ImageCodec::LoadImage(bytes);
    if (!texture) {
        engine::Log::Error(texture.Error());
        return nullptr;
    }
    return std::shared_ptr<render::Texture>(std::move(texture).Value());
}

bool CreateSpriteFromURL::SetPicture(ui::Image& _image, const std::string& _bytes) {
    std::shared_ptr<render::Texture> texture = DecodeTexture(_bytes);
    if (!texture) return false;
    _image.SetSprite(ui::Sprite::FromTexture(texture, glm::vec2(0.f)));
    return true;
}

void CreateSpriteFromURL::Create(const std::string& _imageUrl, engine::Ref<ui::Image> _image) {
    // A text without an address, such as an empty one, is skipped without a log entry.
    if (!IsUrl(_imageUrl) || _image.IsNull()) return;
    // IsUrl finds an address anywhere in the text; the HTTP layer takes only a whole one and
    // refuses the rest by throwing, which would stop the caller's page build midway.
    try {
        http::WebRequest::GetTexture(_imageUrl, [_image](const http::WebResult& _result) {
            if (!_result.Ok()) {
                engine::Log::Error(_result.Error);
                return;
            }
            if (ui::Image* image = _image.Get()) SetPicture(*image, _result.Body);
        });
    } catch (const engine::PreconditionError& _refused) {
        engine::Log::Error(std::string("CreateSpriteFromURL.Create: ") + _refused.what());
    }
}

} // namespace Kiln_UIFramework::Runtime::Common
