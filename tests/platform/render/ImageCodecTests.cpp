#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <cstdlib>

#include "support/EngineFixture.h"
#include "platform/catalog/TextureAsset.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/TextureDecode.h"

namespace {

using render::Color32;
using render::ImageCodec;
using render::Texture;
using render::TextureFormat;

// A smooth picture (JPEG-friendly) whose bottom rows are red and top rows blue, so a flip shows.
std::unique_ptr<Texture> Picture(int _w, int _h, TextureFormat _format) {
    auto texture = Texture::Create(_w, _h, _format);
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x)
            texture->SetPixel(x, y, Color32{uint8_t(255 - 255 * y / _h), uint8_t(255 * x / _w), uint8_t(255 * y / _h),
                                            uint8_t(100 + x % 100)});
    return texture;
}

// Largest and mean channel difference over r, g, b.
std::pair<int, double> Difference(const Texture& _a, const Texture& _b) {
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
    auto [worst, mean] = Difference(*source, *decoded.Value());
    EXPECT_LT(mean, 2.0);
    EXPECT_LT(worst, 24);
    EXPECT_EQ(decoded.Value()->GetPixel32(5, 5).a, 255) << "JPEG has no alpha";

    auto rough = ImageCodec::EncodeJpeg(*source, 10);
    ASSERT_TRUE(rough);
    EXPECT_LT(rough.Value().size(), bytes.Value().size()) << "quality reaches the compressor";
}

TEST(ImageCodecTest, FilesAreTopDownTexturesBottomUp) {
    auto source = Picture(16, 8, TextureFormat::RGBA32);  // red at the bottom, blue at the top
    auto png = ImageCodec::EncodePng(*source);
    ASSERT_TRUE(png);
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.Value().data(), png.Value().size());
    std::vector<uint8_t> rgba(16 * 8 * 4);
    ASSERT_EQ(spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0), 0);
    spng_ctx_free(ctx);
    EXPECT_EQ(rgba[0], source->GetPixel32(0, 7).r) << "the file's first row is the texture's top row";
    EXPECT_EQ(rgba[2], source->GetPixel32(0, 7).b);

    auto jpeg = ImageCodec::EncodeJpeg(*source, 95);
    ASSERT_TRUE(jpeg);
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> rgb(16 * 8 * 3);
    ASSERT_EQ(tjDecompress2(tj, jpeg.Value().data(), jpeg.Value().size(), rgb.data(), 16, 0, 8, TJPF_RGB, 0), 0);
    tjDestroy(tj);
    EXPECT_LT(rgb[0], 64) << "top-left of the file is blue-ish, not red";
    EXPECT_GT(rgb[2], 192);
}

TEST(ImageCodecTest, CorruptDataFailsWithTheFormatsName) {
    auto good = ImageCodec::EncodePng(*Picture(8, 8, TextureFormat::RGBA32)).Value();
    auto jpeg = ImageCodec::EncodeJpeg(*Picture(32, 32, TextureFormat::RGB24)).Value();
    std::vector<uint8_t> badCrc = good;
    badCrc[30] ^= 0xFF;  // IHDR's checksum
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Prefix;
    };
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
    EXPECT_FALSE(ImageCodec::EncodePng(*Texture::Create(0, 3)));
    spng_ctx* enc = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(enc, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{20000, 1, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
    spng_set_ihdr(enc, &ihdr);
    std::vector<uint8_t> row(20000 * 4);
    ASSERT_EQ(spng_encode_image(enc, row.data(), row.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    size_t size = 0;
    int error = 0;
    auto* out = static_cast<uint8_t*>(spng_get_png_buffer(enc, &size, &error));
    std::vector<uint8_t> bytes(out, out + size);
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
    const uint64_t revision = target->Revision();
    ASSERT_TRUE(ImageCodec::LoadImage(*target, png));
    EXPECT_EQ(target->Format(), TextureFormat::ARGB32);
    EXPECT_EQ(target->Width(), 10);
    EXPECT_EQ(target->GetPixels32(), source->GetPixels32());
    EXPECT_GT(target->Revision(), revision) << "uploaded";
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
    failed.Error = "HTTP/1.1 404 Not Found";
    auto missing = render::DecodeTexture(failed);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error(), "HTTP/1.1 404 Not Found");
}

class TextureAssetTest : public tessel_test::EngineTest {};

TEST_F(TextureAssetTest, DecodesOnceOnDemandOrSaysWhyNot) {
    auto png = ImageCodec::EncodePng(*Picture(6, 3, TextureFormat::RGB24)).Value();
    catalog::TextureAsset asset({"Poster", "texture", "pictures", "poster.png"}, png);
    Texture* texture = asset.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), "Poster");
    EXPECT_EQ(texture->Width(), 6);
    EXPECT_TRUE(texture->HasMipmaps());
    EXPECT_EQ(asset.GetTexture(), texture) << "decoded once";

    catalog::TextureAsset broken({"Broken", "texture", "pictures", "broken.png"}, {0x89, 'P', 'N', 'G'});
    EXPECT_EQ(broken.GetTexture(), nullptr);
    EXPECT_NE(broken.GetDecodeError().find("Broken (broken.png): "), std::string::npos) << broken.GetDecodeError();
}

} // namespace
