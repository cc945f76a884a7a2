#pragma once
// catalog::TextureAsset ("texture"): an encoded picture as it lies in the package, with the
// format guessed from its first bytes. Decoding to pixels belongs to the image codecs; until
// they exist, consumers read the bytes.
#include <span>

#include "platform/catalog/Asset.h"

namespace catalog {

enum class TextureFormat { Unknown, Png, Jpeg };
std::string_view ToString(TextureFormat _format);  // "unknown", "png", "jpeg"

// By signature: PNG's 8-byte signature, JPEG's FF D8 FF start of image.
TextureFormat GuessTextureFormat(std::span<const std::uint8_t> _bytes);

class TextureAsset : public BytesAsset {
public:
    static constexpr std::string_view TypeName = "texture";
    TextureAsset(AssetOrigin _origin, std::vector<std::uint8_t> _bytes);
    TextureFormat GetFormat() const { return format; }

private:
    TextureFormat format;
};

} // namespace catalog
