#include "platform/render/TextureDecode.h"

namespace render {

engine::Result<std::unique_ptr<Texture>> DecodeTexture(const http::WebResult& _result, DecodeOptions _options) {
    if (!_result.Ok()) return engine::Result<std::unique_ptr<Texture>>::Failure(_result.Error);
    std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(_result.Body.data()), _result.Body.size());
    return ImageCodec::LoadImage(body, _options);
}

} // namespace render
