#pragma once
// render::ImageCodec: JPEG (libjpeg-turbo) and PNG (libspng) encoding and decoding between
// file bytes and textures.
//
// Orientation: files store rows top-down, textures bottom-up; the codec flips on both ways,
// so the top row of the file is the texture's highest row.
// Channels: JPEG has no alpha (encoding drops it, decoding gives a = 255); PNG is encoded as
// 8-bit RGBA (RGB for RGB24 textures), and every PNG colour type and depth decodes to 8 bits.
// Errors: results, never exceptions; corrupt, truncated or unsupported data fails with a
// message that names the format and the library's reason. Images larger than the decode's
// side limit (Texture::MaxSize, or less when the caller asks: the catalog and DecodeTexture
// pass the device profile's maxTextureSize) are refused from the header, before any pixel
// memory is allocated.
// Threading: any thread; the codec keeps no state. Decoded textures are new objects owned by
// the caller (create them on the main thread when they are to be drawn or referenced).
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"
#include "platform/render/Texture.h"

namespace engine {
class WorkerPool;
}

namespace render {

enum class ImageFileFormat : uint8_t { Unknown, Png, Jpeg };
std::string_view ToString(ImageFileFormat _format);  // "unknown", "png", "jpeg"
// By signature: PNG's 8-byte signature, JPEG's FF D8 FF.
ImageFileFormat DetectImageFormat(std::span<const uint8_t> _bytes);

struct DecodeOptions {
    TextureFormat Format = TextureFormat::RGBA32;
    bool Mipmaps = false;
    // The largest side accepted; 0 (or more than Texture::MaxSize) means Texture::MaxSize.
    int MaxSize = 0;
};

// Size and pixels of a decoded image, rows bottom-up, in the asked texture format's layout.
struct DecodedImage {
    int Width = 0;
    int Height = 0;
    TextureFormat Format = TextureFormat::RGBA32;
    std::vector<uint8_t> Data;
};

class ImageCodec {
public:
    static constexpr int DefaultJpegQuality = 75;

    // _quality 1..100 (values outside are clamped); 4:2:0 chroma subsampling, baseline,
    // standard Huffman tables. A large image is encoded in strips on _pool and the caller
    // (detail/JpegStripEncoder.h: one file with a restart marker between strips, decoding to
    // the same pixels as a single encode); small ones, and any without a pool, in one call.
    // Without a pool argument: the engine's workers on the main thread, else none.
    static engine::Result<std::vector<uint8_t>> EncodeJpeg(const Texture& _texture,
                                                           int _quality = DefaultJpegQuality);
    static engine::Result<std::vector<uint8_t>> EncodeJpeg(const Texture& _texture, int _quality,
                                                           engine::WorkerPool* _pool);
    static engine::Result<std::vector<uint8_t>> EncodePng(const Texture& _texture);

    // Pixel-only decoding (no engine object), usable on workers. _maxSize as DecodeOptions::MaxSize.
    static engine::Result<DecodedImage> DecodeJpegPixels(std::span<const uint8_t> _bytes, TextureFormat _format,
                                                         int _maxSize = 0);
    static engine::Result<DecodedImage> DecodePngPixels(std::span<const uint8_t> _bytes, TextureFormat _format,
                                                        int _maxSize = 0);
    static engine::Result<DecodedImage> DecodePixels(std::span<const uint8_t> _bytes, TextureFormat _format,
                                                     int _maxSize = 0);

    static engine::Result<std::unique_ptr<Texture>> DecodeJpeg(std::span<const uint8_t> _bytes,
                                                               DecodeOptions _options = {});
    static engine::Result<std::unique_ptr<Texture>> DecodePng(std::span<const uint8_t> _bytes,
                                                              DecodeOptions _options = {});
    // Detects the format from the bytes.
    static engine::Result<std::unique_ptr<Texture>> LoadImage(std::span<const uint8_t> _bytes,
                                                              DecodeOptions _options = {});
    // Replaces _texture's size and pixels with the image (its format and mipmaps flag stay),
    // then Apply(). On failure the texture is unchanged.
    static engine::Result<void> LoadImage(Texture& _texture, std::span<const uint8_t> _bytes);

    // A texture holding _image (its format), named _name.
    static std::unique_ptr<Texture> ToTexture(DecodedImage _image, bool _mipmaps);
};

} // namespace render
