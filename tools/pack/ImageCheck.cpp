/*
 * Proves an image readable by decoding it in full and throwing the pixels away, keeping just its
 * width and height. CheckImage picks the decoder from the extension alone, so PNG bytes under a
 * .jpg name reach the JPEG decoder and fail. Both decoders follow the same order: read the header,
 * refuse oversized images, then allocate and decode. The size test has to come before the
 * allocation, since the header's dimensions decide how much memory is taken.
 */
#include "ImageCheck.h"

#include <spng.h>
#include <turbojpeg.h>

#include <memory>
#include <string>
#include <vector>

#include "Files.h"

namespace pack {

namespace {

using Result = engine::Result<ImageInfo>;

std::string TooLarge(std::uint32_t _width, std::uint32_t _height) {
    return "image of " + std::to_string(_width) + "x" + std::to_string(_height) + " pixels is larger than " +
           std::to_string(MaxImageSide) + " pixels on a side";
}

Result CheckPng(const std::filesystem::path& _file, std::span<const std::uint8_t> _bytes) {
    // The unique_ptr frees the context on each return path below.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), &spng_ctx_free);
    if (!context) return Result::Failure(At(_file, "cannot start the PNG decoder"));
    auto fail = [&](int _code) { return Result::Failure(At(_file, std::string("unreadable PNG: ") + spng_strerror(_code))); };
    // Checksum mismatches become errors for critical and ancillary chunks alike, so damage outside
    // the pixel data is refused too.
    spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    // 64u << 20 is 67,108,864 bytes (64 MiB), the cap for a single chunk and for the chunks
    // libspng caches.
    spng_set_chunk_limits(context.get(), 64u << 20, 64u << 20);
    if (int code = spng_set_png_buffer(context.get(), _bytes.data(), _bytes.size())) return fail(code);
    spng_ihdr header{};
    if (int code = spng_get_ihdr(context.get(), &header)) return fail(code);
    // A side of exactly 8192 passes. At that limit the RGBA buffer below takes 8192 * 8192 * 4 =
    // 268,435,456 bytes.
    if (header.width > MaxImageSide || header.height > MaxImageSide)
        return Result::Failure(At(_file, TooLarge(header.width, header.height)));
    size_t size = 0;
    if (int code = spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size)) return fail(code);
    std::vector<std::uint8_t> pixels(size);
    if (int code = spng_decode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0)) return fail(code);
    // Reads the chunks after the image data up to IEND, so a cut-off tail is noticed too.
    if (int code = spng_decode_chunks(context.get())) return fail(code);
    return Result::Success({header.width, header.height});
}

Result CheckJpeg(const std::filesystem::path& _file, std::span<const std::uint8_t> _bytes) {
    std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), &tjDestroy);
    if (!decoder) return Result::Failure(At(_file, "cannot start the JPEG decoder"));
    // The error text belongs to the decoder handle, so it is copied into the Result while the
    // handle is still alive.
    auto fail = [&] { return Result::Failure(At(_file, std::string("unreadable JPEG: ") + tjGetErrorStr2(decoder.get()))); };
    // libjpeg-turbo takes a non-const buffer but does not write to it.
    auto* data = const_cast<unsigned char*>(_bytes.data());
    const unsigned long size = _bytes.size();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colourspace) != 0) return fail();
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    if (w > MaxImageSide || h > MaxImageSide) return Result::Failure(At(_file, TooLarge(w, h)));
    // Three bytes per pixel to match TJPF_RGB; the pitch of 0 passed below means rows are packed
    // without padding, so the two must change together.
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    // Warnings (premature end of data, corrupt segments) are failures here.
    if (tjDecompress2(decoder.get(), data, size, pixels.data(), width, 0, height, TJPF_RGB, TJFLAG_STOPONWARNING) != 0)
        return fail();
    return Result::Success({w, h});
}

} // namespace

bool IsImageFile(const std::filesystem::path& _file) {
    const std::string extension = LowerExtension(_file);
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

engine::Result<ImageInfo> CheckImage(const std::filesystem::path& _file, std::span<const std::uint8_t> _bytes) {
    const std::string extension = LowerExtension(_file);
    if (extension == ".png") return CheckPng(_file, _bytes);
    if (extension == ".jpg" || extension == ".jpeg") return CheckJpeg(_file, _bytes);
    return Result::Failure(At(_file, "not an image (expected .png, .jpg or .jpeg)"));
}

} // namespace pack
