/*
 * Decodes a picture when the asset is built and makes the render texture on first request. The
 * constructor leaves either pixels or an error text, and GetTexture acts on whichever is there,
 * once. This lets decoding run off the main thread while texture creation stays on it.
 */
#include "platform/catalog/TextureAsset.h"

#include <algorithm>
#include <array>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/render/ImageCodec.h"

namespace catalog {

std::string_view ToString(TextureFormat _format) {
    switch (_format) {
    case TextureFormat::Png: return "png";
    case TextureFormat::Jpeg: return "jpeg";
    case TextureFormat::Unknown: break;
    }
    return "unknown";
}

TextureFormat GuessTextureFormat(std::span<const std::uint8_t> _bytes) {
    static constexpr std::array<std::uint8_t, 8> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size is tested first, so short input is not read past its end.
    if (_bytes.size() >= png.size() && std::equal(png.begin(), png.end(), _bytes.begin())) return TextureFormat::Png;
    if (_bytes.size() >= 3 && _bytes[0] == 0xFF && _bytes[1] == 0xD8 && _bytes[2] == 0xFF) return TextureFormat::Jpeg;
    return TextureFormat::Unknown;
}

// The base class takes the bytes before format is initialised, so GetData can already be used
// there.
TextureAsset::TextureAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes, int _maxTextureSize)
    : BytesAsset(std::move(_origin), std::move(_bytes)), format(GuessTextureFormat(GetData())) {
    auto result = render::ImageCodec::DecodePixels(GetData(), render::TextureFormat::RGBA32, _maxTextureSize);
    if (result) pixels = std::make_unique<render::DecodedImage>(std::move(result).Value());
    else decodeError = GetKey() + " (" + GetPath() + "): " + result.Error();
}

TextureAsset::~TextureAsset() = default;

render::Texture* TextureAsset::GetTexture() const {
    engine::RequireMainThread("catalog::TextureAsset::GetTexture");
    if (!decoded) {
        // Set before the attempt, so a failed picture warns once and later calls just return null.
        decoded = true;
        if (pixels) {
            texture = render::ImageCodec::ToTexture(std::move(*pixels), true);
            pixels.reset();
            texture->SetName(GetKey());
            texture->Apply();
        } else {
            engine::Log::Warning("Texture asset " + decodeError);
        }
    }
    return texture.get();
}

} // namespace catalog
