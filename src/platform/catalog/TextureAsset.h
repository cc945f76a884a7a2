#pragma once
// catalog::TextureAsset ("texture"): an encoded picture as it lies in the package, with the
// format guessed from its first bytes, and its decoded texture (render::ImageCodec). The
// pixels are decoded when the asset is made (in a catalog load: on a worker); the texture is
// made from them on the first GetTexture() call on the main thread and owned by the asset.
#include <memory>
#include <span>

#include "platform/catalog/Asset.h"

namespace render {
class Texture;
struct DecodedImage;
}

namespace catalog {

enum class TextureFormat { Unknown, Png, Jpeg };
std::string_view ToString(TextureFormat _format);  // "unknown", "png", "jpeg"

// By signature: PNG's 8-byte signature, JPEG's FF D8 FF start of image.
TextureFormat GuessTextureFormat(std::span<const std::uint8_t> _bytes);

class TextureAsset : public BytesAsset {
public:
    static constexpr std::string_view TypeName = "texture";
    // Decodes the bytes; a picture larger than _maxTextureSize on a side (0:
    // render::Texture::MaxSize) is refused from its header and leaves no texture.
    TextureAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes, int _maxTextureSize = 0);
    ~TextureAsset() override;
    TextureFormat GetFormat() const { return format; }

    // The picture as an RGBA32 texture with mipmaps, named after the key; decoded once.
    // Null when the bytes do not decode (GetDecodeError() says why). Main thread.
    render::Texture* GetTexture() const;
    const std::string& GetDecodeError() const { return decodeError; }

private:
    TextureFormat format;
    mutable bool decoded = false;
    mutable std::unique_ptr<render::DecodedImage> pixels;  // until the texture is made
    mutable std::unique_ptr<render::Texture> texture;
    mutable std::string decodeError;
};

} // namespace catalog
