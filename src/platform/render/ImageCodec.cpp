/*
 * Converts textures to PNG or JPEG bytes and back, through libspng and libjpeg-turbo. Textures
 * keep their rows bottom-up while files store them top-down, so both directions flip: JPEG with a
 * library flag, PNG by walking the rows in reverse. Decoding first yields plain pixels in a
 * DecodedImage, which then become a new texture or replace the contents of an existing one. Errors
 * reported by the libraries come back as failed Results that carry the library's message.
 */
#include "platform/render/ImageCodec.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/WorkerPool.h"
#include "platform/render/detail/JpegStripEncoder.h"

namespace render {

namespace {

// Libraries' handles, freed on every path.
struct TjHandle {
    // Null when the library could not create a handle; callers check for that, and the destructor
    // skips it. Keep the wrapper as a local and do not copy it, since both copies would destroy
    // the same handle.
    tjhandle Handle;
    explicit TjHandle(tjhandle _h) : Handle(_h) {}
    ~TjHandle() {
        if (Handle) tjDestroy(Handle);
    }
};
// Owns the context in the same way as TjHandle. Freeing it also frees an encoder's internal output
// buffer, unless that buffer has been fetched by the caller.
struct SpngContext {
    spng_ctx* Ctx;
    explicit SpngContext(spng_ctx* _c) : Ctx(_c) {}
    ~SpngContext() {
        if (Ctx) spng_ctx_free(Ctx);
    }
};

// Names the byte order of a pixel in memory for libjpeg-turbo, so that it reads and writes texture
// rows directly. The last return is reached only by a value outside the enum.
int TurboPixelFormat(TextureFormat _format) {
    switch (_format) {
    case TextureFormat::RGB24: return TJPF_RGB;
    case TextureFormat::RGBA32: return TJPF_RGBA;  // a = 255 when decoding, ignored when encoding
    case TextureFormat::ARGB32: return TJPF_ARGB;
    }
    return TJPF_RGBA;
}

// For a 9000x100 image and a limit of 4096 the text ends "image of 9000x100 exceeds the largest
// texture side 4096".
std::string TooLarge(const char* _what, long _w, long _h, int _limit) {
    return std::string(_what) + ": image of " + std::to_string(_w) + "x" + std::to_string(_h) +
           " exceeds the largest texture side " + std::to_string(_limit);
}

// The side limit a decode applies: Texture::MaxSize unless the caller asks for less.
int SideLimit(int _maxSize) {
    // Zero, a negative value or anything from Texture::MaxSize upwards gives Texture::MaxSize, so
    // a caller can tighten the limit but not raise it.
    return _maxSize > 0 && _maxSize < Texture::MaxSize ? _maxSize : Texture::MaxSize;
}

// Converts one top-down RGBA8 row to a texture row of _format.
void FromRgba(const uint8_t* _src, uint8_t* _dst, int _width, TextureFormat _format) {
    // RGB24 drops the alpha byte. ARGB32 moves it to the front: the source bytes 10, 20, 30, 255
    // become 255, 10, 20, 30.
    switch (_format) {
    case TextureFormat::RGBA32: std::memcpy(_dst, _src, size_t(_width) * 4); return;
    case TextureFormat::RGB24:
        for (int x = 0; x < _width; ++x, _src += 4, _dst += 3) {
            _dst[0] = _src[0];
            _dst[1] = _src[1];
            _dst[2] = _src[2];
        }
        return;
    case TextureFormat::ARGB32:
        for (int x = 0; x < _width; ++x, _src += 4, _dst += 4) {
            _dst[0] = _src[3];
            _dst[1] = _src[0];
            _dst[2] = _src[1];
            _dst[3] = _src[2];
        }
        return;
    }
}

} // namespace

std::string_view ToString(ImageFileFormat _format) {
    switch (_format) {
    case ImageFileFormat::Png: return "png";
    case ImageFileFormat::Jpeg: return "jpeg";
    case ImageFileFormat::Unknown: break;
    }
    return "unknown";
}

ImageFileFormat DetectImageFormat(std::span<const uint8_t> _bytes) {
    static constexpr std::array<uint8_t, 8> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size is tested before the bytes are read, so empty or very short data falls through to
    // Unknown. The signature alone decides, so a match does not mean that the rest of the file is
    // valid.
    if (_bytes.size() >= png.size() && std::equal(png.begin(), png.end(), _bytes.begin())) return ImageFileFormat::Png;
    if (_bytes.size() >= 3 && _bytes[0] == 0xFF && _bytes[1] == 0xD8 && _bytes[2] == 0xFF) return ImageFileFormat::Jpeg;
    return ImageFileFormat::Unknown;
}

engine::Result<std::vector<uint8_t>> ImageCodec::EncodeJpeg(const Texture& _texture, int _quality) {
    engine::Engine* current = engine::Engine::TryCurrent();
    // Workers are used only when an engine is running and the call is on the main thread.
    // Otherwise the null pool makes the calling thread encode the whole image itself.
    return EncodeJpeg(_texture, _quality, current && engine::IsMainThread() ? &current->GetWorkers() : nullptr);
}

engine::Result<std::vector<uint8_t>> ImageCodec::EncodeJpeg(const Texture& _texture, int _quality,
                                                            engine::WorkerPool* _pool) {
    using R = engine::Result<std::vector<uint8_t>>;
    if (_texture.IsDestroyed()) return R::Failure("JPEG encode: the texture was destroyed");
    if (_texture.Width() == 0 || _texture.Height() == 0)
        return R::Failure("JPEG encode: the image is empty (" + std::to_string(_texture.Width()) + "x" +
                          std::to_string(_texture.Height()) + ")");
    // This is a view of the texture's own memory, not a copy, so the texture must stay alive and
    // unchanged until encoding ends, on the workers too. The quality below is clamped: 0 becomes 1
    // and 150 becomes 100.
    std::span<const uint8_t> raw = _texture.GetRawData();
    // Bottom-up rows are the texture's order; libjpeg-turbo reads them without a copy.
    const detail::JpegStripSource source{raw.data(),
                                         _texture.Width(),
                                         _texture.Height(),
                                         _texture.Width() * BytesPerPixel(_texture.Format()),
                                         TurboPixelFormat(_texture.Format()),
                                         std::clamp(_quality, 1, 100)};
    if (_pool) {
        // The plan counts one more than the pool's threads, so a pool of 3 plans for 4. A plan of
        // a single strip, or a strip encode that returns nothing, falls through to the ordinary
        // one-pass encode below.
        const detail::JpegStripPlan plan = detail::PlanJpegStrips(source.Width, source.Height, _pool->ThreadCount() + 1);
        if (plan.Strips > 1)
            if (std::optional<std::vector<uint8_t>> joined = detail::EncodeJpegStrips(source, plan, *_pool))
                return R::Success(std::move(*joined));
    }
    TjHandle tj(tjInitCompress());
    if (!tj.Handle) return R::Failure(std::string("JPEG encode: ") + tjGetErrorStr2(nullptr));
    // Null with size 0 lets the library allocate the output and grow it as needed. That memory
    // belongs to its allocator, so both the error path and the success path release it with
    // tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj.Handle, source.Pixels, source.Width, source.Pitch, source.Height, source.PixelFormat, &out,
                         &size, TJSAMP_420, source.Quality, TJFLAG_BOTTOMUP);
    if (rc != 0) {
        std::string error = std::string("JPEG encode: ") + tjGetErrorStr2(tj.Handle);
        tjFree(out);
        return R::Failure(std::move(error));
    }
    std::vector<uint8_t> bytes(out, out + size);
    tjFree(out);
    return R::Success(std::move(bytes));
}

engine::Result<DecodedImage> ImageCodec::DecodeJpegPixels(std::span<const uint8_t> _bytes, TextureFormat _format,
                                                          int _maxSize) {
    using R = engine::Result<DecodedImage>;
    if (_bytes.empty()) return R::Failure("JPEG decode: no data");
    TjHandle tj(tjInitDecompress());
    if (!tj.Handle) return R::Failure(std::string("JPEG decode: ") + tjGetErrorStr2(nullptr));
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.Handle, _bytes.data(), static_cast<unsigned long>(_bytes.size()), &width, &height,
                            &subsampling, &colorspace) != 0)
        return R::Failure(std::string("JPEG decode: ") + tjGetErrorStr2(tj.Handle));
    // The size comes from the header, so an oversized image is refused before its pixel buffer is
    // allocated. Each side is checked by itself: with a limit of 4096, 5000x10 fails although it
    // has few pixels.
    const int limit = SideLimit(_maxSize);
    if (width > limit || height > limit) return R::Failure(TooLarge("JPEG decode", width, height, limit));
    DecodedImage image{width, height, _format, {}};
    // Rows are packed without padding, so a 100x50 RGB24 image takes 15000 bytes. The casts come
    // first so that the product is computed in size_t and not in int.
    image.Data.resize(size_t(width) * size_t(height) * size_t(BytesPerPixel(_format)));
    // Warnings (a truncated file, corrupt entropy data) fail too: a half-grey picture must not
    // pass for a decoded one.
    if (tjDecompress2(tj.Handle, _bytes.data(), static_cast<unsigned long>(_bytes.size()), image.Data.data(), width,
                      width * BytesPerPixel(_format), height, TurboPixelFormat(_format),
                      TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING) != 0)
        return R::Failure(std::string("JPEG decode: ") + tjGetErrorStr2(tj.Handle));
    return R::Success(std::move(image));
}

engine::Result<std::vector<uint8_t>> ImageCodec::EncodePng(const Texture& _texture) {
    using R = engine::Result<std::vector<uint8_t>>;
    if (_texture.IsDestroyed()) return R::Failure("PNG encode: the texture was destroyed");
    const int width = _texture.Width(), height = _texture.Height();
    if (width == 0 || height == 0)
        return R::Failure("PNG encode: the image is empty (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    SpngContext png(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!png.Ctx) return R::Failure("PNG encode: out of memory");
    // RGB24 is written as a three-channel file; the other formats keep their alpha and are written
    // with four channels.
    const bool rgb = _texture.Format() == TextureFormat::RGB24;
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(width);
    ihdr.height = uint32_t(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = rgb ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // Each step runs only if the one before it succeeded, and the order matters: the output mode
    // and the header must be set before encoding starts. The null image with the progressive flag
    // means that rows follow one at a time, and the finalize flag closes the file after the last
    // of them.
    int rc = spng_set_option(png.Ctx, SPNG_ENCODE_TO_BUFFER, 1);
    if (rc == 0) rc = spng_set_ihdr(png.Ctx, &ihdr);
    if (rc == 0) rc = spng_encode_image(png.Ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    if (rc != 0) return R::Failure(std::string("PNG encode: ") + spng_strerror(rc));

    std::span<const uint8_t> raw = _texture.GetRawData();
    const size_t stride = size_t(width) * size_t(BytesPerPixel(_texture.Format()));
    const size_t rowBytes = size_t(width) * (rgb ? 3 : 4);
    std::vector<uint8_t> row(rowBytes);
    // File rows are top-down: feed the texture's rows from the highest down.
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* src = raw.data() + size_t(y) * stride;
        // PNG wants red, green, blue, alpha, so the leading alpha byte moves to the end: 255, 10,
        // 20, 30 is written as 10, 20, 30, 255. Other formats already match the file's order and
        // are copied whole.
        if (_texture.Format() == TextureFormat::ARGB32) {
            for (int x = 0; x < width; ++x) {
                row[size_t(x) * 4 + 0] = src[x * 4 + 1];
                row[size_t(x) * 4 + 1] = src[x * 4 + 2];
                row[size_t(x) * 4 + 2] = src[x * 4 + 3];
                row[size_t(x) * 4 + 3] = src[x * 4 + 0];
            }
        } else {
            std::memcpy(row.data(), src, rowBytes);
        }
        rc = spng_encode_row(png.Ctx, row.data(), rowBytes);
        // libspng answers the last row with SPNG_EOI, which is nonzero but means the image is
        // complete. It has to be tested before the error check below, or every encode would end as
        // a failure.
        if (rc == SPNG_EOI) break;
        if (rc != 0) return R::Failure(std::string("PNG encode: ") + spng_strerror(rc));
    }
    size_t size = 0;
    int error = 0;
    // Fetching the buffer passes its ownership to the caller, so the context no longer frees it.
    // It comes from libspng's default allocator, hence std::free once the bytes are copied.
    void* out = spng_get_png_buffer(png.Ctx, &size, &error);
    if (!out) return R::Failure(std::string("PNG encode: ") + spng_strerror(error));
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    std::free(out);
    return R::Success(std::move(bytes));
}

engine::Result<DecodedImage> ImageCodec::DecodePngPixels(std::span<const uint8_t> _bytes, TextureFormat _format,
                                                         int _maxSize) {
    using R = engine::Result<DecodedImage>;
    if (_bytes.empty()) return R::Failure("PNG decode: no data");
    SpngContext png(spng_ctx_new(0));
    if (!png.Ctx) return R::Failure("PNG decode: out of memory");
    // Set before the header is read, so that libspng itself rejects a side above the texture
    // maximum. The error codes for a bad width or height are picked out below to add that maximum
    // to the message.
    spng_set_image_limits(png.Ctx, uint32_t(Texture::MaxSize), uint32_t(Texture::MaxSize));
    // Bounds the memory that ancillary chunks (text, ICC profiles) may claim.
    spng_set_chunk_limits(png.Ctx, size_t(64) << 20, size_t(64) << 20);
    int rc = spng_set_png_buffer(png.Ctx, _bytes.data(), _bytes.size());
    spng_ihdr ihdr{};
    if (rc == 0) rc = spng_get_ihdr(png.Ctx, &ihdr);
    if (rc == SPNG_EWIDTH || rc == SPNG_EHEIGHT || rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT)
        return R::Failure(std::string("PNG decode: ") + spng_strerror(rc) + " (largest texture side " +
                          std::to_string(Texture::MaxSize) + ")");
    if (rc != 0) return R::Failure(std::string("PNG decode: ") + spng_strerror(rc));
    // From the header, before the pixels are inflated.
    const int limit = SideLimit(_maxSize);
    // Applies the caller's limit, which may be lower than the one given to libspng. Passing it
    // also means that both sides fit an int, which the conversions further down rely on.
    if (ihdr.width > uint32_t(limit) || ihdr.height > uint32_t(limit))
        return R::Failure(TooLarge("PNG decode", long(ihdr.width), long(ihdr.height), limit));
    size_t size = 0;
    rc = spng_decoded_image_size(png.Ctx, SPNG_FMT_RGBA8, &size);
    if (rc != 0) return R::Failure(std::string("PNG decode: ") + spng_strerror(rc));
    std::vector<uint8_t> rgba(size);
    // Whatever the file's colour type and bit depth, the pixels come out as 8-bit RGBA, so
    // FromRgba needs only one input layout. The flag applies a tRNS chunk, so transparency stored
    // outside an alpha channel reaches the alpha bytes.
    rc = spng_decode_image(png.Ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (rc != 0) return R::Failure(std::string("PNG decode: ") + spng_strerror(rc));

    const int width = int(ihdr.width), height = int(ihdr.height);
    DecodedImage image{width, height, _format, {}};
    const size_t stride = size_t(width) * size_t(BytesPerPixel(_format));
    image.Data.resize(stride * size_t(height));
    // Flips the image while converting it: with a height of 4, file row 0 lands in row 3 and file
    // row 3 in row 0.
    for (int y = 0; y < height; ++y)
        FromRgba(rgba.data() + size_t(y) * size_t(width) * 4, image.Data.data() + size_t(height - 1 - y) * stride,
                 width, _format);
    return R::Success(std::move(image));
}

engine::Result<DecodedImage> ImageCodec::DecodePixels(std::span<const uint8_t> _bytes, TextureFormat _format,
                                                      int _maxSize) {
    // The content picks the decoder, so a wrong file name or declared type does not matter here.
    // Empty data counts as Unknown and is reported as 0 bytes.
    switch (DetectImageFormat(_bytes)) {
    case ImageFileFormat::Png: return DecodePngPixels(_bytes, _format, _maxSize);
    case ImageFileFormat::Jpeg: return DecodeJpegPixels(_bytes, _format, _maxSize);
    case ImageFileFormat::Unknown: break;
    }
    return engine::Result<DecodedImage>::Failure("Image decode: unrecognised data (" + std::to_string(_bytes.size()) +
                                                 " bytes, neither PNG nor JPEG)");
}

std::unique_ptr<Texture> ImageCodec::ToTexture(DecodedImage _image, bool _mipmaps) {
    auto texture = Texture::Create(_image.Width, _image.Height, _image.Format, _mipmaps);
    // The bytes are taken as they are, so Data must already be bottom-up, packed and in the
    // image's Format, as the pixel decoders above leave it.
    texture->LoadRawData(_image.Data);
    return texture;
}

namespace {
using TextureResult = engine::Result<std::unique_ptr<Texture>>;
TextureResult Wrap(engine::Result<DecodedImage> _decoded, bool _mipmaps) {
    // A failed decode passes its message on unchanged, and no texture is created for it.
    if (!_decoded) return TextureResult::Failure(_decoded.Error());
    return TextureResult::Success(ImageCodec::ToTexture(std::move(_decoded).Value(), _mipmaps));
}
} // namespace

TextureResult ImageCodec::DecodeJpeg(std::span<const uint8_t> _bytes, DecodeOptions _options) {
    // The format is not detected here, so PNG data given to this method fails with the JPEG
    // library's error. LoadImage accepts either kind.
    return Wrap(DecodeJpegPixels(_bytes, _options.Format, _options.MaxSize), _options.Mipmaps);
}

TextureResult ImageCodec::DecodePng(std::span<const uint8_t> _bytes, DecodeOptions _options) {
    return Wrap(DecodePngPixels(_bytes, _options.Format, _options.MaxSize), _options.Mipmaps);
}

TextureResult ImageCodec::LoadImage(std::span<const uint8_t> _bytes, DecodeOptions _options) {
    return Wrap(DecodePixels(_bytes, _options.Format, _options.MaxSize), _options.Mipmaps);
}

engine::Result<void> ImageCodec::LoadImage(Texture& _texture, std::span<const uint8_t> _bytes) {
    if (_texture.IsDestroyed()) return engine::Result<void>::Failure("Image decode: the texture was destroyed");
    // Decodes to the texture's present format, so an RGB24 texture loses a PNG's alpha. The
    // texture is untouched until decoding succeeds, so bad data leaves its old picture in place.
    engine::Result<DecodedImage> decoded = DecodePixels(_bytes, _texture.Format());
    if (!decoded) return engine::Result<void>::Failure(decoded.Error());
    // The size has to change before the data is loaded, because the new bytes are laid out for the
    // decoded width and height.
    _texture.Resize(decoded->Width, decoded->Height);
    _texture.LoadRawData(decoded->Data);
    _texture.Apply();
    return engine::Result<void>::Success();
}

} // namespace render
