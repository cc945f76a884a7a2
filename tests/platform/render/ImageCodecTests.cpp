/*
 * Checks image encoding and decoding by round trips, by comparison with direct libspng and
 * libjpeg-turbo calls, and with damaged or oversized files built in memory. Picture and Busy make
 * the test textures, while PngHeader and JpegClaiming make files whose headers claim any size.
 * Going through the libraries directly matters for row order and strip encoding, where an error
 * made alike in encoder and decoder would cancel out. The later tests need a running engine, since
 * they cover its workers, its main-thread queue and the size limit of the device.
 */
#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <thread>
#include <unistd.h>

#include "support/EngineFixture.h"
#include "support/TestPhone.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/TextureAsset.h"
#include "platform/engine/WorkerPool.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/TextureDecode.h"

namespace {

using render::Color32;
using render::ImageCodec;
using render::Texture;
using render::TextureFormat;

// A smooth picture (JPEG-friendly) whose bottom rows are red and top rows blue, so a flip shows.
std::unique_ptr<Texture> Picture(int _w, int _h, TextureFormat _format) {
    // Red falls and blue rises with y, while green rises with x, so a swapped axis or channel
    // shows as well as a flip. Alpha runs from 100 to 199 and is never opaque.
    auto texture = Texture::Create(_w, _h, _format);
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x)
            texture->SetPixel(x, y, Color32{uint8_t(255 - 255 * y / _h), uint8_t(255 * x / _w), uint8_t(255 * y / _h),
                                            uint8_t(100 + x % 100)});
    return texture;
}

// Largest and mean channel difference over r, g, b.
std::pair<int, double> Difference(const Texture& _a, const Texture& _b) {
    // Both textures need the same size and at least one pixel, since the loop runs over the first
    // one's pixels and the mean divides by their number. Alpha is left out.
    std::vector<Color32> a = _a.GetPixels32(), b = _b.GetPixels32();
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int d : {std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)}) {
            worst = std::max(worst, d);
            sum += d;
        }
    return {worst, sum / (3.0 * double(a.size()))};
}

TEST(ImageCodecTest, PngRoundTripIsExactInEveryFormat) {
    // The odd size is on purpose: 37 RGB24 pixels make rows of 111 bytes, so code that assumes
    // rows padded to 4 bytes would shear the picture.
    for (TextureFormat format : {TextureFormat::RGB24, TextureFormat::RGBA32, TextureFormat::ARGB32}) {
        SCOPED_TRACE(render::ToString(format));
        auto source = Picture(37, 21, format);
        auto bytes = ImageCodec::EncodePng(*source);
        ASSERT_TRUE(bytes) << bytes.Error();
        EXPECT_EQ(render::DetectImageFormat(bytes.Value()), render::ImageFileFormat::Png);
        auto decoded = ImageCodec::DecodePng(bytes.Value(), {format, false});
        ASSERT_TRUE(decoded) << decoded.Error();
        EXPECT_EQ(decoded.Value()->Width(), 37);
        EXPECT_EQ(decoded.Value()->Height(), 21);
        EXPECT_EQ(decoded.Value()->GetPixels32(), source->GetPixels32());
    }
}

TEST(ImageCodecTest, JpegRoundTripKeepsSizeAndContentWithinCodecTolerance) {
    auto source = Picture(64, 48, TextureFormat::RGB24);
    auto bytes = ImageCodec::EncodeJpeg(*source, 90);
    ASSERT_TRUE(bytes) << bytes.Error();
    EXPECT_EQ(render::DetectImageFormat(bytes.Value()), render::ImageFileFormat::Jpeg);
    auto decoded = ImageCodec::LoadImage(bytes.Value(), {TextureFormat::RGBA32, false});
    ASSERT_TRUE(decoded) << decoded.Error();
    EXPECT_EQ(decoded.Value()->Width(), 64);
    EXPECT_EQ(decoded.Value()->Height(), 48);
    // JPEG loses detail, so the bounds allow a mean error below 2 and a single worst channel below
    // 24 out of 255.
    auto [worst, mean] = Difference(*source, *decoded.Value());
    EXPECT_LT(mean, 2.0);
    EXPECT_LT(worst, 24);
    EXPECT_EQ(decoded.Value()->GetPixel32(5, 5).a, 255) << "JPEG has no alpha";

    auto rough = ImageCodec::EncodeJpeg(*source, 10);
    ASSERT_TRUE(rough);
    EXPECT_LT(rough.Value().size(), bytes.Value().size()) << "quality reaches the compressor";
}

// Detail in every block (gradients under hashed noise), so a DC prediction or a strip edge
// that went wrong shows in the decoded pixels.
std::unique_ptr<Texture> Busy(int _w, int _h, TextureFormat _format) {
    // The texture starts without defined contents, and the loop below writes each of its bytes.
    auto texture = Texture::CreateUninitialized(_w, _h, _format, false);
    std::span<uint8_t> raw = texture->GetRawData();
    uint32_t state = 12345;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run, so two
        // encodes of equal textures can be compared byte for byte.
        state = state * 1664525u + 1013904223u;
        const size_t pixel = i / size_t(render::BytesPerPixel(_format));
        // The three parts cannot overflow a byte: the gradient reaches at most 127, the row
        // pattern 96 and the top five bits of the state 31, together 254.
        raw[i] = uint8_t((pixel % size_t(_w)) * 255 / size_t(_w) / 2 + (pixel / size_t(_w)) % 97 + (state >> 27));
    }
    return texture;
}

// The reference encoder: one libjpeg-turbo call on the whole texture. Its 4:2:0 subsampling has to
// match what ImageCodec uses, or the comparisons fail for reasons unrelated to strips.
std::vector<uint8_t> SinglePassJpeg(const Texture& _texture, int _quality) {
    // Indexed by the numeric value of TextureFormat, so the order here has to follow that enum.
    const int formats[] = {TJPF_RGB, TJPF_RGBA, TJPF_ARGB};
    tjhandle tj = tjInitCompress();
    // With a null pointer and size 0, the library allocates the output itself. It is copied into a
    // vector and then has to be released with tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, _texture.GetRawData().data(), _texture.Width(),
                          _texture.Width() * render::BytesPerPixel(_texture.Format()), _texture.Height(),
                          formats[int(_texture.Format())], &out, &size, TJSAMP_420, _quality, TJFLAG_BOTTOMUP),
              0);
    std::vector<uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// The restart markers of a file, in order (0xD0..0xD7; stuffed 0xFF bytes are followed by 0).
std::vector<int> RestartMarkers(const std::vector<uint8_t>& _jpeg) {
    std::vector<int> markers;
    // Writing the bound as i + 1 < size keeps it correct for an empty file, where size - 1 would
    // wrap around.
    for (size_t i = 0; i + 1 < _jpeg.size(); ++i)
        if (_jpeg[i] == 0xFF && _jpeg[i + 1] >= 0xD0 && _jpeg[i + 1] <= 0xD7) markers.push_back(_jpeg[i + 1] - 0xD0);
    return markers;
}

std::vector<uint8_t> DecodedRgba(const std::vector<uint8_t>& _jpeg) {
    auto decoded = ImageCodec::DecodeJpegPixels(_jpeg, TextureFormat::RGBA32);  // stops on any warning
    EXPECT_TRUE(decoded) << decoded.Error();
    // A failed decode is recorded and gives an empty vector, so the caller's comparison fails
    // instead of reading a missing value.
    return decoded ? decoded.Value().Data : std::vector<uint8_t>{};
}

// Large images are encoded in strips on the pool and joined with restart markers; the pixels
// decode exactly as those of one libjpeg-turbo call on the same texture, whether or not the
// sides are multiples of the 16-line MCU row. A small image keeps the single call.
TEST(ImageCodecTest, LargeJpegsEncodeInStripsThatDecodeToTheSinglePassPixels) {
    engine::WorkerPool pool(11);  // 12 strips for a 1080 x 2340 screen: the markers wrap past RST7
    // The sizes cover a height that is no multiple of 16 (2340), one where both sides are (1024),
    // and one where neither is (999 x 777). The last picture is expected to stay below the size at
    // which strips are used.
    struct Case {
        int Width, Height;
        TextureFormat Format;
        int Quality;
        bool Striped;
    } cases[] = {
        {1080, 2340, TextureFormat::RGBA32, 75, true},
        {1024, 1024, TextureFormat::RGB24, 90, true},
        {999, 777, TextureFormat::ARGB32, 40, true},
        {200, 150, TextureFormat::RGBA32, 75, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        auto texture = Busy(c.Width, c.Height, c.Format);
        auto encoded = ImageCodec::EncodeJpeg(*texture, c.Quality, &pool);
        ASSERT_TRUE(encoded) << encoded.Error();
        const std::vector<uint8_t> single = SinglePassJpeg(*texture, c.Quality);
        const std::vector<int> markers = RestartMarkers(encoded.Value());
        if (!c.Striped) {
            // The small image has to equal the single call byte for byte. Striped files contain
            // extra markers, so for them only the decoded pixels are compared.
            EXPECT_EQ(encoded.Value(), single);
            continue;
        }
        ASSERT_GE(markers.size(), 2u);
        // JPEG numbers restart markers from 0 to 7 and starts over. Twelve strips have eleven
        // joins, numbered 0 to 7 and then 0, 1, 2. A marker out of sequence would make a decoder
        // report damaged data.
        for (size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(markers[i], int(i % 8));
        auto decoded = ImageCodec::DecodeJpegPixels(encoded.Value(), TextureFormat::RGBA32);
        ASSERT_TRUE(decoded) << decoded.Error();
        EXPECT_EQ(decoded.Value().Width, c.Width);
        EXPECT_EQ(decoded.Value().Height, c.Height);
        EXPECT_TRUE(decoded.Value().Data == DecodedRgba(single)) << "decoded pixels differ from a single encode";
    }
}

// libjpeg-turbo's environment can switch on optimised Huffman tables or restarts of its own;
// such strips cannot share one set of headers, so the image is encoded in one call instead.
TEST(ImageCodecTest, StripsThatCannotBeJoinedFallBackToASingleEncode) {
    engine::WorkerPool pool(3);
    auto texture = Busy(640, 640, TextureFormat::RGBA32);
    for (const char* variable : {"TJ_OPTIMIZE", "TJ_RESTART"}) {
        SCOPED_TRACE(variable);
        ::setenv(variable, "1", 1);
        auto encoded = ImageCodec::EncodeJpeg(*texture, 75, &pool);
        // The reference is encoded while the variable is still set, so both encoders run under the
        // same setting.
        const std::vector<uint8_t> single = SinglePassJpeg(*texture, 75);
        ::unsetenv(variable);
        // The variable is cleared before this check, because a failing ASSERT leaves the test at
        // once and would otherwise leave the setting on for the tests that follow.
        ASSERT_TRUE(encoded) << encoded.Error();
        EXPECT_EQ(encoded.Value(), single);
        // Encoding again without the variable shows that it had an effect at all. If the library
        // ignored it, the equality above would prove nothing about the fallback.
        EXPECT_NE(single, SinglePassJpeg(*texture, 75)) << "the variable changes libjpeg-turbo's output";
    }
}

TEST(ImageCodecTest, FilesAreTopDownTexturesBottomUp) {
    auto source = Picture(16, 8, TextureFormat::RGBA32);  // red at the bottom, blue at the top
    auto png = ImageCodec::EncodePng(*source);
    ASSERT_TRUE(png);
    // libspng reads the file directly here. Decoding through ImageCodec could hide a missing flip,
    // because its own decoder would undo it.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.Value().data(), png.Value().size());
    std::vector<uint8_t> rgba(16 * 8 * 4);
    ASSERT_EQ(spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0), 0);
    spng_ctx_free(ctx);
    // The first pixel of the file has to be texture row 7, where red is 255 - 223 = 32 and blue is
    // 223. Row 0 would give red 255 and blue 0.
    EXPECT_EQ(rgba[0], source->GetPixel32(0, 7).r) << "the file's first row is the texture's top row";
    EXPECT_EQ(rgba[2], source->GetPixel32(0, 7).b);

    auto jpeg = ImageCodec::EncodeJpeg(*source, 95);
    ASSERT_TRUE(jpeg);
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> rgb(16 * 8 * 3);
    // The pitch of 0 means tightly packed rows, and without a bottom-up flag the first output row
    // is the file's first row.
    ASSERT_EQ(tjDecompress2(tj, jpeg.Value().data(), jpeg.Value().size(), rgb.data(), 16, 0, 8, TJPF_RGB, 0), 0);
    tjDestroy(tj);
    // The lossy format rules out exact values, so the limits leave room around the expected 32 for
    // red and 223 for blue.
    EXPECT_LT(rgb[0], 64) << "top-left of the file is blue-ish, not red";
    EXPECT_GT(rgb[2], 192);
}

TEST(ImageCodecTest, CorruptDataFailsWithTheFormatsName) {
    auto good = ImageCodec::EncodePng(*Picture(8, 8, TextureFormat::RGBA32)).Value();
    auto jpeg = ImageCodec::EncodeJpeg(*Picture(32, 32, TextureFormat::RGB24)).Value();
    std::vector<uint8_t> badCrc = good;
    // The signature takes 8 bytes, the chunk's length and type 8 more and its data 13, so the
    // checksum fills bytes 29 to 32.
    badCrc[30] ^= 0xFF;  // IHDR's checksum
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Prefix;
    };
    // Data without a known signature fails with the general prefix. Once the first bytes identify
    // the format, the message has to name it, even if only four bytes of a JPEG are there.
    const Case cases[] = {
        {"empty", {}, "Image decode:"},
        {"not an image", {'h', 'e', 'l', 'l', 'o'}, "Image decode:"},
        {"truncated png", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "PNG decode:"},
        {"png with a broken checksum", badCrc, "PNG decode:"},
        {"truncated jpeg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "JPEG decode:"},
        {"jpeg header only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 4), "JPEG decode:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto result = ImageCodec::LoadImage(c.Bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.Error().rfind(c.Prefix, 0), 0u) << result.Error();
    }
}

TEST(ImageCodecTest, OversizedImagesAreRefusedFromTheHeader) {
    // A texture with no pixels cannot be encoded and has to give an error instead of an empty
    // file.
    EXPECT_FALSE(ImageCodec::EncodePng(*Texture::Create(0, 3)));
    spng_ctx* enc = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(enc, SPNG_ENCODE_TO_BUFFER, 1);
    // The file is made with libspng directly. At 20000 x 1 it is a complete, valid picture of only
    // 80000 bytes of pixels, so the refusal can come only from its width.
    spng_ihdr ihdr{20000, 1, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
    spng_set_ihdr(enc, &ihdr);
    std::vector<uint8_t> row(20000 * 4);
    ASSERT_EQ(spng_encode_image(enc, row.data(), row.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t size = 0;
    int error = 0;
    auto* out = static_cast<uint8_t*>(spng_get_png_buffer(enc, &size, &error));
    std::vector<uint8_t> bytes(out, out + size);
    // libspng hands this buffer over to the caller, who has to release it with free. It is copied
    // into the vector first.
    std::free(out);
    spng_ctx_free(enc);
    auto result = ImageCodec::LoadImage(bytes);
    ASSERT_FALSE(result);
    EXPECT_NE(result.Error().find("16384"), std::string::npos) << result.Error();
}

TEST(ImageCodecTest, LoadImageIntoATextureKeepsItsFormatAndIsAtomic) {
    auto source = Picture(10, 6, TextureFormat::RGBA32);
    auto png = ImageCodec::EncodePng(*source).Value();
    auto target = Texture::Create(2, 2, TextureFormat::ARGB32, true);
    // Taken before the load, so that the later comparison shows the change came from LoadImage.
    const uint64_t revision = target->Revision();
    ASSERT_TRUE(ImageCodec::LoadImage(*target, png));
    EXPECT_EQ(target->Format(), TextureFormat::ARGB32);
    EXPECT_EQ(target->Width(), 10);
    // The file holds RGBA and the target stores ARGB. GetPixels32 returns colours independent of
    // the storage order, so equality shows that the channels were rearranged correctly.
    EXPECT_EQ(target->GetPixels32(), source->GetPixels32());
    EXPECT_GT(target->Revision(), revision) << "uploaded";
    // Three bytes match no image format. The load has to fail before it touches the size or pixels
    // of the target.
    EXPECT_FALSE(ImageCodec::LoadImage(*target, std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(target->Width(), 10) << "a failed load leaves the texture as it was";
}

TEST(ImageCodecTest, WebResultsDecodeOrPassTheirErrorOn) {
    auto png = ImageCodec::EncodePng(*Picture(4, 4, TextureFormat::RGBA32)).Value();
    http::WebResult ok;
    ok.Body.assign(png.begin(), png.end());
    auto decoded = render::DecodeTexture(ok);
    ASSERT_TRUE(decoded) << decoded.Error();
    EXPECT_EQ(decoded.Value()->Width(), 4);

    http::WebResult failed;
    // The body is left empty. Getting the transport message back unchanged, without a decoder
    // prefix, shows that the error is looked at before the body.
    failed.Error = "HTTP/1.1 404 Not Found";
    auto missing = render::DecodeTexture(failed);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error(), "HTTP/1.1 404 Not Found");
}

// A PNG that is only its signature, header and end: the size is all a decoder may look at.
std::vector<uint8_t> PngHeader(uint32_t _width, uint32_t _height) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Writes one PNG chunk: a big-endian length, the type, the data and a checksum. The length
    // counts the data alone, 13 for the header, while the checksum covers type and data together.
    // A wrong checksum would make the decoder fail before it judged the size.
    auto chunk = [&](const char* _type, std::vector<uint8_t> _data) {
        for (int i = 3; i >= 0; --i) bytes.push_back(uint8_t(_data.size() >> (8 * i)));
        std::vector<uint8_t> typed(_type, _type + 4);
        typed.insert(typed.end(), _data.begin(), _data.end());
        bytes.insert(bytes.end(), typed.begin(), typed.end());
        const uint32_t crc = catalog::Crc32(typed);
        for (int i = 3; i >= 0; --i) bytes.push_back(uint8_t(crc >> (8 * i)));
    };
    std::vector<uint8_t> ihdr;
    // PNG stores width first and then height, each as four bytes with the highest first.
    for (uint32_t side : {_width, _height})
        for (int i = 3; i >= 0; --i) ihdr.push_back(uint8_t(side >> (8 * i)));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk("IHDR", ihdr);
    chunk("IEND", {});
    return bytes;
}

// A small JPEG whose frame header claims another size.
std::vector<uint8_t> JpegClaiming(uint16_t _width, uint16_t _height) {
    auto bytes = ImageCodec::EncodeJpeg(*Picture(16, 16, TextureFormat::RGB24)).Value();
    // Searches for the frame marker and overwrites the size in place, leaving the file's length
    // unchanged. The bound keeps i + 8, the last byte written, inside the file. A height of 9000
    // is 0x2328 and becomes the bytes 0x23 and 0x28.
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // baseline frame: length, precision, height, width
            bytes[i + 5] = uint8_t(_height >> 8), bytes[i + 6] = uint8_t(_height);
            bytes[i + 7] = uint8_t(_width >> 8), bytes[i + 8] = uint8_t(_width);
            return bytes;
        }
    ADD_FAILURE() << "no baseline frame header";
    return bytes;
}

// A 1 MB picture may claim gigabytes of pixels: the header is checked against the caller's
// limit before anything is inflated.
TEST(ImageCodecTest, ImagesOverTheAskedSideLimitAreRefusedFromTheHeader) {
    // Each case states the exact message. The PNG headers carry no pixel data, so a decoder that
    // went on past the size would fail with a different error. In the 8193 x 1 case only the width
    // is over, and by a single pixel.
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int Limit;
        const char* Error;
    } cases[] = {
        {"png at the largest texture", PngHeader(16384, 16384), 8192,
         "PNG decode: image of 16384x16384 exceeds the largest texture side 8192"},
        {"png one pixel too wide", PngHeader(8193, 1), 8192,
         "PNG decode: image of 8193x1 exceeds the largest texture side 8192"},
        {"jpeg", JpegClaiming(12000, 9000), 4096, "JPEG decode: image of 12000x9000 exceeds the largest texture side 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto pixels = ImageCodec::DecodePixels(c.Bytes, TextureFormat::RGBA32, c.Limit);
        ASSERT_FALSE(pixels);
        EXPECT_EQ(pixels.Error(), c.Error);
        // The same limit goes through the texture-returning call, which has to refuse with the
        // same words as the pixel-returning one.
        auto texture = ImageCodec::LoadImage(c.Bytes, {TextureFormat::RGBA32, false, c.Limit});
        ASSERT_FALSE(texture);
        EXPECT_EQ(texture.Error(), c.Error);
    }
    // At the limit the picture decodes.
    auto png = ImageCodec::EncodePng(*Picture(64, 2, TextureFormat::RGBA32)).Value();
    // The limit is inclusive: a side of exactly 64 passes a limit of 64.
    EXPECT_TRUE(ImageCodec::DecodePixels(png, TextureFormat::RGBA32, 64));
}

class EngineJpegTest : public tessel_test::EngineTest {};

// Without a pool argument the engine's workers share the strips, on the main thread only.
TEST_F(EngineJpegTest, TheMainThreadEncodesLargeJpegsOnTheEnginesWorkers) {
    auto texture = Busy(1080, 2340, TextureFormat::RGBA32);
    auto onMain = ImageCodec::EncodeJpeg(*texture);
    ASSERT_TRUE(onMain) << onMain.Error();
    // Restart markers are the visible sign that strips were used. The single call writes none
    // under default settings.
    EXPECT_FALSE(RestartMarkers(onMain.Value()).empty());
    std::vector<uint8_t> elsewhere;
    // The thread is joined within the same statement, so elsewhere can be read afterwards without
    // further synchronisation. Off the main thread the result has to match the single call byte
    // for byte.
    std::thread([&] { elsewhere = ImageCodec::EncodeJpeg(*texture).Value(); }).join();
    EXPECT_EQ(elsewhere, SinglePassJpeg(*texture, ImageCodec::DefaultJpegQuality));
}

class TextureAssetTest : public tessel_test::EngineTest {};

// Downloaded pictures: the device's maxTextureSize bounds them, and the pixels are decoded on a
// worker while the main thread goes on.
TEST_F(TextureAssetTest, WebTexturesDecodeOffTheMainThreadWithinTheDevicesLimit) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto root = std::filesystem::temp_directory_path() / ("tessel-web-texture-" + std::to_string(::getpid()));
    std::unique_ptr<device::Device> phone;
    device::DeviceProfile profile;
    // The limit is set before the phone is installed from this profile. It is small so that
    // pictures of 32 and 33 pixels can stand on either side of it.
    profile.Hardware.MaxTextureSize = 32;
    tessel_test::InstallPhone(phone, engine, profile, root);
    EXPECT_EQ(render::DeviceMaxTextureSize(), 32);

    auto body = [](const std::vector<uint8_t>& _bytes) {
        http::WebResult result;
        result.Body.assign(_bytes.begin(), _bytes.end());
        return result;
    };
    const auto small = ImageCodec::EncodePng(*Picture(32, 4, TextureFormat::RGBA32)).Value();
    const auto large = ImageCodec::EncodePng(*Picture(33, 4, TextureFormat::RGBA32)).Value();
    EXPECT_EQ(render::DecodeTexture(body(large)).Error(), "PNG decode: image of 33x4 exceeds the largest texture side 32");

    auto ok = render::DecodeTextureAsync(body(small), {TextureFormat::RGBA32, true});
    auto refused = render::DecodeTextureAsync(body(large));
    // No Step has run since the request, so the result cannot have been delivered, however quickly
    // the worker finished.
    EXPECT_FALSE(ok.IsDone()) << "the result comes back through the main-thread queue";
    // Each Step lets the main thread take in finished work, and the short sleep gives the workers
    // time. The loop gives up after 2000 rounds, so a lost result fails the check below instead of
    // hanging the test.
    for (int i = 0; i < 2000 && !(ok.IsDone() && refused.IsDone()); ++i) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ok.IsDone() && refused.IsDone());
    ASSERT_TRUE(ok.Result()) << ok.Result().Error();
    EXPECT_EQ(ok.Result().Value()->Width(), 32);
    // The request asked for mipmaps through the second option, and that choice has to survive the
    // trip through the worker.
    EXPECT_TRUE(ok.Result().Value()->HasMipmaps());
    ASSERT_FALSE(refused.Result());
    EXPECT_EQ(refused.Result().Error(), "PNG decode: image of 33x4 exceeds the largest texture side 32");
    // The current device is cleared before the phone is destroyed, so that no global pointer to it
    // remains. The directory is removed last, when the phone is gone.
    device::Device::SetCurrent(nullptr);
    phone.reset();
    std::filesystem::remove_all(root);
}

TEST_F(TextureAssetTest, DecodesOnceOnDemandOrSaysWhyNot) {
    auto png = ImageCodec::EncodePng(*Picture(6, 3, TextureFormat::RGB24)).Value();
    catalog::TextureAsset asset({"Poster", "texture", "pictures", "poster.png"}, png);
    Texture* texture = asset.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), "Poster");
    EXPECT_EQ(texture->Width(), 6);
    EXPECT_TRUE(texture->HasMipmaps());
    // The same pointer comes back on the second call, so callers share one texture that the asset
    // keeps.
    EXPECT_EQ(asset.GetTexture(), texture) << "decoded once";

    // Four bytes begin like a PNG but hold no complete signature. GetTexture returns null, and the
    // reason is kept in the asset with its name and file in front.
    catalog::TextureAsset broken({"Broken", "texture", "pictures", "broken.png"}, {0x89, 'P', 'N', 'G'});
    EXPECT_EQ(broken.GetTexture(), nullptr);
    EXPECT_NE(broken.GetDecodeError().find("Broken (broken.png): "), std::string::npos) << broken.GetDecodeError();

    // The third argument is the asset's own side limit. The header claims 16384 x 16384, a
    // gigabyte at four bytes per pixel, and has to be refused on the size alone.
    catalog::TextureAsset bomb({"Bomb", "texture", "pictures", "bomb.png"}, PngHeader(16384, 16384), 8192);
    EXPECT_EQ(bomb.GetTexture(), nullptr);
    EXPECT_EQ(bomb.GetDecodeError(), "Bomb (bomb.png): PNG decode: image of 16384x16384 exceeds the largest texture side 8192");
}

} // namespace
