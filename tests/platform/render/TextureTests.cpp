/*
 * Checks how textures store, copy, resize and release their pixels, and how the allocator beneath
 * them treats large buffers. Layout tests compare raw bytes with pixel reads, so a mistake in one
 * path cannot hide in the other. Buffer tests allocate directly and then again through textures,
 * because recycled memory must not leak old contents into a texture that promises zeros. The last
 * part reads an active target through a fake reader registered with the image services, which has
 * to be removed before it goes out of scope.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "platform/engine/Ref.h"
#include "platform/render/ImageServices.h"
#include "platform/render/Texture.h"
#include "platform/render/detail/PixelMemory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

using render::Color32;
using render::Texture;
using render::TextureFormat;

// One format with the bytes it must store for a fixed pixel and the colour it must return. RGB24
// loses the alpha of 40 and reads back 255.
struct LayoutCase {
    TextureFormat Format;
    std::vector<uint8_t> Bytes;  // of the pixel (10, 20, 30, 40)
    Color32 ReadBack;
};

TEST(TextureTest, PixelsAreStoredInTheFormatsByteOrderRowsBottomUp) {
    const LayoutCase cases[] = {
        {TextureFormat::RGB24, {10, 20, 30}, {10, 20, 30, 255}},
        {TextureFormat::RGBA32, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {TextureFormat::ARGB32, {40, 10, 20, 30}, {10, 20, 30, 40}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(render::ToString(c.Format));
        auto texture = Texture::Create(3, 2, c.Format);
        const size_t bpp = c.Bytes.size();
        // Exactly width times height times pixel size: rows are packed without padding.
        ASSERT_EQ(texture->GetRawData().size(), 3 * 2 * bpp);
        texture->SetPixel(2, 1, Color32{10, 20, 30, 40});  // top-right: the last pixel
        std::span<const uint8_t> raw = texture->GetRawData();
        // Pixel (2, 1) has index 1 * 3 + 2 = 5, the last of six, so its bytes end the buffer.
        EXPECT_EQ(std::vector<uint8_t>(raw.end() - bpp, raw.end()), c.Bytes);
        EXPECT_EQ(texture->GetPixel32(2, 1), c.ReadBack);
        EXPECT_EQ(texture->GetPixels32()[5], c.ReadBack);
        EXPECT_FLOAT_EQ(texture->GetPixel(2, 1).g, 20.f / 255.f);
    }
}

TEST(TextureTest, BlocksReadAndWriteRowByRow) {
    auto texture = Texture::Create(4, 3, TextureFormat::RGB24);
    const std::vector<Color32> block = {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}};
    // The block fills its bottom row first: entries 0 and 1 go to (1, 1) and (2, 1), entry 2
    // starts the next row at (1, 2).
    texture->SetPixels32(1, 1, 2, 2, block);
    EXPECT_EQ(texture->GetPixel32(1, 1), block[0]);
    EXPECT_EQ(texture->GetPixel32(2, 1), block[1]);
    EXPECT_EQ(texture->GetPixel32(1, 2), block[2]);
    EXPECT_EQ(texture->GetPixels32(1, 1, 2, 2), block);
    // A pixel outside the block keeps the black it was created with.
    EXPECT_EQ(texture->GetPixel32(0, 0), (Color32{0, 0, 0, 255}));
}

TEST(TextureTest, OutOfRangeAccessIsAPreconditionError) {
    auto texture = Texture::Create(4, 3);
    EXPECT_THROW(texture->GetPixel32(4, 0), engine::PreconditionError);
    EXPECT_THROW(texture->SetPixel(0, -1, Color32{}), engine::PreconditionError);
    // Starts on the last valid column, but its width of 2 would reach column 4.
    EXPECT_THROW(texture->GetPixels32(3, 0, 2, 1), engine::PreconditionError);
    // A 2 by 2 block needs four colours and gets three.
    EXPECT_THROW(texture->SetPixels32(0, 0, 2, 2, std::vector<Color32>(3)), engine::PreconditionError);
    EXPECT_THROW(Texture::Create(-1, 4), engine::PreconditionError);
    EXPECT_THROW(Texture::Create(Texture::MaxSize + 1, 1), engine::PreconditionError);
    // An empty texture is allowed, only negative and oversized dimensions are refused.
    EXPECT_NO_THROW(Texture::Create(0, 0));
}

TEST(TextureTest, ApplyAndResizeAdvanceTheRevisionResizeClears) {
    auto texture = Texture::Create(2, 2, TextureFormat::RGBA32, true);
    texture->SetPixel(0, 0, Color32{9, 9, 9, 9});
    const uint64_t before = texture->Revision();
    texture->Apply();
    EXPECT_GT(texture->Revision(), before);
    EXPECT_TRUE(texture->MipmapsRequested());
    texture->Resize(8, 4);
    EXPECT_EQ(texture->Width(), 8);
    EXPECT_EQ(texture->Height(), 4);
    // The chain for 8 by 4 is 8x4, 4x2, 2x1, 1x1.
    EXPECT_EQ(texture->MipmapCount(), 4);
    EXPECT_EQ(texture->GetPixel32(0, 0), Color32{});
    // One advance for Apply and a further one for Resize bring it to at least before + 2.
    EXPECT_GT(texture->Revision(), before + 1);
}

// Screen-sized buffers start on a huge-page boundary and hold every byte asked for; the
// sizes straddle the threshold and the page size.
TEST(TextureTest, LargePixelBuffersAreHugePageAlignedAndWholeSmallOnesComeFromTheHeap) {
    using render::detail::LargePixelBytes;
    // The screen size is 10,108,800 bytes, not a multiple of 2 MB, while 6 MB is exactly three
    // huge pages.
    for (const size_t bytes : {size_t(64), LargePixelBytes - 1, LargePixelBytes, size_t(1080) * 2340 * 4, size_t(6) << 20}) {
        SCOPED_TRACE(bytes);
        auto* pixels = static_cast<uint8_t*>(render::detail::AllocatePixels(bytes));
        ASSERT_NE(pixels, nullptr);
        // Alignment to 2 MB is demanded only from the threshold upwards.
        if (bytes >= LargePixelBytes) EXPECT_EQ(reinterpret_cast<uintptr_t>(pixels) % (uintptr_t(2) << 20), 0u);
        pixels[0] = 1;
        // Writing the first and last byte shows that the buffer spans everything asked for.
        pixels[bytes - 1] = 2;
        EXPECT_EQ(pixels[0] + pixels[bytes - 1], 3);
        render::detail::FreePixels(pixels, bytes);
    }
    // Through a texture: a screen-sized one resized down and up keeps its pixels addressable.
    auto texture = render::Texture::Create(1080, 2340, render::TextureFormat::RGBA32);
    texture->SetPixel(1079, 2339, render::Color32{1, 2, 3, 4});
    EXPECT_EQ(texture->GetPixels32(1079, 2339, 1, 1)[0].b, 3);
    texture->Resize(16, 16);
    texture->Resize(1200, 2400);
    // The far corner of the enlarged texture is addressable and cleared, with nothing left from
    // before.
    EXPECT_EQ(texture->GetPixels32(1199, 2399, 1, 1)[0].a, 0);
}

// A screen-sized buffer freed and asked for again comes back with its pages in place: writing
// all of it takes no page fault (a fresh mapping faults on each page, 4 kB or 2 MB). Storage
// that promises zeros still gets them.
TEST(TextureTest, AFreedScreenSizedBufferIsReusedWithoutFaultingItsPagesAgain) {
    const size_t bytes = size_t(1080) * 2340 * 4;
    auto minorFaults = [] {
        // Counts this thread's faults only, so other threads cannot disturb the number.
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    void* first = render::detail::AllocatePixels(bytes);
    // Touches every page, so the memory is resident before it is freed.
    std::memset(first, 1, bytes);
    render::detail::FreePixels(first, bytes);
    const long before = minorFaults();
    void* second = render::detail::AllocatePixels(bytes);
    std::memset(second, 2, bytes);
    const long faults = minorFaults() - before;
    render::detail::FreePixels(second, bytes);
    // A fresh mapping would take about 2468 faults with 4 kB pages, or about five with 2 MB pages.
    // One is tolerated.
    EXPECT_LE(faults, 1);

    auto dirty = render::Texture::CreateUninitialized(1080, 2340);
    // Fills the storage with a non-zero pattern, so a recycled buffer that was not cleared would
    // show up below.
    std::memset(dirty->GetRawData().data(), 0xAB, bytes);
    dirty.reset();
    auto clean = render::Texture::Create(1080, 2340);
    const std::span<uint8_t> raw = clean->GetRawData();
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](uint8_t _byte) { return _byte == 0; }));
}

TEST(TextureTest, DestroyNullsRefsAndReleasesTheGpuState) {
    auto texture = Texture::Create(2, 2);
    auto state = std::make_shared<int>(1);
    texture->SetGpuState(state);
    engine::Ref<Texture> ref(texture.get());
    texture->Destroy();
    EXPECT_TRUE(ref.IsNull());
    // Only the test's own pointer remains, so the texture has let go of its share.
    EXPECT_EQ(state.use_count(), 1);
    // The C++ object still exists through the unique pointer, but after Destroy its pixels may not
    // be used.
    EXPECT_THROW(texture->GetPixels32(), engine::PreconditionError);
    texture->Destroy();  // idempotent
}

class ReadPixelsTest : public tessel_test::EngineTest {};

// Stands in for a graphics device: it remembers the rectangle asked for and numbers the pixels in
// red, so their destination can be traced.
class FakeReader : public render::RenderTargetReader {
public:
    render::RectInt Asked;
    std::vector<Color32> ReadActiveTarget(const render::RectInt& _rect) override {
        Asked = _rect;
        std::vector<Color32> out;
        for (int i = 0; i < _rect.Width * _rect.Height; ++i) out.push_back({uint8_t(i), 0, 0, 255});
        return out;
    }
};

TEST_F(ReadPixelsTest, ReadsTheActiveTargetThroughTheRegisteredReader) {
    auto texture = Texture::Create(4, 4, TextureFormat::ARGB32);
    // Has to come before the registration below, while no reader is set.
    EXPECT_THROW(texture->ReadPixels({0, 0, 2, 2}, 0, 0), engine::PreconditionError) << "no reader registered";
    FakeReader reader;
    render::ImageServices::Current().SetRenderTargetReader(&reader);
    texture->ReadPixels({5, 6, 2, 2}, 1, 2);
    EXPECT_EQ(reader.Asked, (render::RectInt{5, 6, 2, 2}));
    EXPECT_EQ(texture->GetPixel32(1, 2).r, 0);
    // Offset (1, 1) inside the 2 by 2 block is entry 1 * 2 + 1 = 3.
    EXPECT_EQ(texture->GetPixel32(2, 3).r, 3);
    EXPECT_THROW(texture->ReadPixels({0, 0, 2, 2}, 3, 3), engine::PreconditionError) << "does not fit at (3, 3)";
    // The reader is a local variable, so it is unregistered before its pointer would dangle.
    render::ImageServices::Current().SetRenderTargetReader(nullptr);
}

} // namespace
