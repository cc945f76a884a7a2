/*
 * Checks cropping, rotation and scaling by tracing result pixels back to their source. Many
 * sources are tagged, so that a pixel's colour holds its own coordinates and a result shows where
 * each pixel came from. Crops are compared with the same block read from the source, rotations
 * with a separate reference or with coordinates worked out by hand. Scaling runs through a wrapper
 * that counts released targets. Work spread over frames or handed to a worker is driven by
 * stepping the engine until its callback or task delivers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/RotationReference.h"
#include "support/EngineFixture.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WorkerPool.h"
#include "platform/render/CpuImageScaler.h"
#include "platform/render/ImageServices.h"
#include "services/TextureTools.h"

namespace {

using render::Color32;
using render::Texture;
using TesselModule::Runtime::Cores::Common::TextureTools;
using Opt = TextureTools::RectOptions;

// Every pixel tells where it is (x, y < 4096), also in RGB24: r, g = x, y mod 256, b = their
// high bits; opaque, so transparent black means "no source".
Color32 Tag(int _x, int _y) { return {uint8_t(_x), uint8_t(_y), uint8_t((_x >> 8) | ((_y >> 8) << 4)), 255}; }
// Fills row by row with x running fastest, so pixel (x, y) lies at index y * _w + x, the layout
// the tests index by.
std::unique_ptr<Texture> Tagged(int _w, int _h, render::TextureFormat _format = render::TextureFormat::RGBA32) {
    auto texture = Texture::Create(_w, _h, _format);
    std::vector<Color32> pixels;
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x) pixels.push_back(Tag(x, y));
    texture->SetPixels32(pixels);
    return texture;
}
// Undoes Tag. For (540, 430) the tag is r = 28, g = 174 and b = 2 | 1 << 4 = 18, which gives back
// 28 + 256 * 2 = 540 and 174 + 256 * 1 = 430.
std::pair<int, int> Where(Color32 _c) { return {_c.r + 256 * (_c.b & 15), _c.g + 256 * (_c.b >> 4)}; }

class TextureToolsTest : public tessel_test::EngineTest {};

struct CropCase {
    const char* Name;
    int W, H;
    render::Rect Rect;
    Opt Options;
    // Distances from the right and top edges, nonzero here only for the Custom anchor.
    int XMod, YMod;
    int FromX, FromY;  // the expected block origin
};

// An anchored side is the source's size less the crop's: top right gives 640 - 100 = 540 and 480 -
// 50 = 430, and custom subtracts its mods too, 540 - 40 = 500 and 430 - 30 = 400. The cases with a
// nonzero rect origin show which coordinate an anchor takes from the rect and which it replaces.
TEST_F(TextureToolsTest, CropWithRectCopiesTheBlockTheAnchorNames) {
    const CropCase cases[] = {
        {"top right", 640, 480, {0, 0, 100, 50}, Opt::TopRight, 0, 0, 540, 430},
        {"center", 640, 480, {0, 0, 101, 50}, Opt::Center, 0, 0, 269, 215},  // 269.5 floors
        {"bottom right keeps y", 640, 480, {0, 7, 100, 50}, Opt::BottomRight, 0, 0, 540, 7},
        {"bottom left", 640, 480, {3, 7, 100, 50}, Opt::BottomLeft, 0, 0, 3, 7},
        {"top left keeps x", 640, 480, {3, 7, 100, 50}, Opt::TopLeft, 0, 0, 3, 430},
        {"custom", 640, 480, {0, 0, 100, 50}, Opt::Custom, 40, 30, 500, 400},
        {"undefined value is bottom left", 640, 480, {3, 7, 100, 50}, Opt(7), 0, 0, 3, 7},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The source has no alpha channel while the crop does. The tags are opaque, so the pixels
        // still compare equal after the change of format.
        auto source = Tagged(c.W, c.H, render::TextureFormat::RGB24);
        auto crop = TextureTools::CropWithRect(*source, c.Rect, c.Options, c.XMod, c.YMod);
        ASSERT_EQ(crop->Width(), int(c.Rect.Width));
        ASSERT_EQ(crop->Height(), int(c.Rect.Height));
        EXPECT_EQ(crop->Format(), render::TextureFormat::RGBA32);
        EXPECT_TRUE(crop->HasMipmaps());
        EXPECT_GT(crop->Revision(), 0u) << "uploaded";
        EXPECT_EQ(crop->GetPixels32(), source->GetPixels32(c.FromX, c.FromY, crop->Width(), crop->Height()));
    }
}

// The size is checked before the range. NaN has its own case because it compares false with
// everything, so a plain test for a negative size would let it through. The rect's own position
// must fit even where the anchor replaces it: with TopRight the block would start at y = 32 - 10 =
// 22, yet the rect's 30 + 10 exceeds 32 and is refused. For the custom case 64 - 10 + 5 = 59, and
// 59 + 10 passes the width of 64.
TEST_F(TextureToolsTest, CropArgumentErrors) {
    auto source = Tagged(64, 32);
    struct Case {
        render::Rect Rect;
        Opt Options;
        int XMod;
        const char* Message;
    };
    const Case cases[] = {
        {{0, 0, -1, 10}, Opt::BottomLeft, 0, "Invalid texture size"},
        {{0, 0, 10, -1}, Opt::Center, 0, "Invalid texture size"},
        {{0, 0, NAN, 10}, Opt::Center, 0, "Invalid texture size"},
        {{60, 0, 10, 10}, Opt::BottomLeft, 0, "Set value crop less than origin texture size"},
        {{0, 30, 10, 10}, Opt::TopRight, 0, "Set value crop less than origin texture size"},
        {{-5, 0, 10, 10}, Opt::BottomLeft, 0, "Set value crop less than origin texture size"},
        // a negative mod would move the block past the source's right edge
        {{0, 0, 10, 10}, Opt::Custom, -5, "Set value crop less than origin texture size"},
    };
    for (const Case& c : cases) {
        try {
            TextureTools::CropWithRect(*source, c.Rect, c.Options, c.XMod, 0);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here, and gtest reports it as a failure.
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    auto empty = TextureTools::CropWithRect(*source, {500, 0, 0, 10}, Opt::BottomLeft, 0, 0);
    EXPECT_EQ(empty->Width(), 0) << "an empty crop is returned before the range checks";
    EXPECT_EQ(empty->Height(), 10);
}

// An empty behaviour, needed only because a routine has to be started on a component in the scene.
class Host : public engine::Behaviour {
    TESSEL_COMPONENT(Host)
};
void Host::DescribeType(engine::TypeBuilder<Host>&) {}

// The square's side is the shorter one, 720, and centring it gives x = (1280 - 720) / 2 = 280 and
// y = 0.
TEST_F(TextureToolsTest, CropSquareRunsOverFramesAndHandsTheSquareOver) {
    auto* host = engine::SceneObject::Create("Cropper")->AddComponent<Host>();
    engine.Step();
    auto camera = Tagged(1280, 720, render::TextureFormat::RGB24);
    std::unique_ptr<Texture> square;
    // frame lives outside the loop so that the callback can read it. The loop increments it once
    // more after the callback's frame, which is why calledAt is recorded and compared instead.
    int calledAt = -1, frame = 0;
    host->StartRoutine(TextureTools::CropSquare(camera.get(), Opt::Center, [&](std::unique_ptr<Texture> _t) {
        square = std::move(_t);
        calledAt = frame;
    }));
    // One frame more than expected, so a late hand-over shows up as a wrong calledAt, and a
    // missing one ends the loop.
    for (frame = 1; frame <= 4 && !square; ++frame) engine.Step();
    ASSERT_TRUE(square);
    EXPECT_EQ(calledAt, 3) << "read at the end of frame 1, uploaded in frame 2, handed over in frame 3";
    ASSERT_EQ(square->Width(), 720);
    ASSERT_EQ(square->Height(), 720);
    EXPECT_GT(square->Revision(), 0u);
    EXPECT_EQ(Where(square->GetPixel32(0, 0)), (std::pair{280, 0}));
    EXPECT_EQ(square->GetPixels32(), camera->GetPixels32(280, 0, 720, 720));
}

TEST_F(TextureToolsTest, CropSquareFailureEndsTheRoutineWithoutTheCallback) {
    auto* host = engine::SceneObject::Create("Cropper")->AddComponent<Host>();
    engine.Step();
    auto camera = Tagged(64, 32);
    bool called = false;
    // Every anchor fits the largest square, so the failure to provoke is a vanished image.
    host->StartRoutine(TextureTools::CropSquare(camera.get(), Opt::Center, [&](auto) { called = true; }));
    // The image is destroyed after the routine has started. The Texture object itself stays alive
    // in camera, so the routine's pointer remains valid and it can find out that the image is
    // gone.
    camera->Destroy();
    engine.StepFrames(4);
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "camera image was destroyed"));
}

// The shorter side is 0, so there is nothing to read or upload. The result arrives in the second
// frame instead of the third, but still through the callback and never inside StartRoutine.
TEST_F(TextureToolsTest, CropSquareOfAnEmptyImageHandsOverAnEmptyImageNextFrame) {
    auto* host = engine::SceneObject::Create("Cropper")->AddComponent<Host>();
    engine.Step();
    auto camera = Texture::Create(0, 720);
    std::unique_ptr<Texture> square;
    host->StartRoutine(TextureTools::CropSquare(camera.get(), Opt::Center, [&](std::unique_ptr<Texture> _t) { square = std::move(_t); }));
    engine.Step();
    EXPECT_FALSE(square);
    engine.Step();
    ASSERT_TRUE(square);
    EXPECT_EQ(square->Width(), 0);
}


// A fixed seed gives the same pixels on every run and platform, as the standard defines mt19937's
// output exactly. Alpha is random too, so losing it in a rotation would be noticed.
std::vector<Color32> Random(int _w, int _h, unsigned _seed) {
    std::mt19937 rng(_seed);
    std::vector<Color32> out(size_t(_w) * _h);
    for (Color32& p : out) {
        uint32_t v = rng();
        p = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    return out;
}

// Copies into an ordinary vector so that the result can be compared with the reference and printed
// by gtest.
std::vector<Color32> Plain(const TesselModule::Runtime::Cores::Common::RotatedPixels& _pixels) {
    return {_pixels.begin(), _pixels.end()};
}

// The pixels must not depend on how the work is divided, so each angle runs with the default
// argument, with the engine's pool and with no pool. The angles include quarter turns, where tiny
// rounding errors decide a truncation, as well as a negative one and one beyond a full turn.
TEST_F(TextureToolsTest, ParallelRotationMatchesTheFormulaBitForBit) {
    struct Size {
        int W, H;
    };
    // Large enough to be split across the pool, odd sides, and a small single-thread one.
    for (Size size : {Size{517, 389}, Size{300, 301}, Size{9, 7}}) {
        auto arr = Random(size.W, size.H, unsigned(size.W));
        for (double degrees : {0.0, 1.0, 30.0, 45.0, 90.0, 137.0, 180.0, 270.0, -73.0, 1000.0}) {
            SCOPED_TRACE(std::to_string(size.W) + "x" + std::to_string(size.H) + " at " + std::to_string(degrees));
            // Pi / 180 as a double. The reference gets this same phi, because a difference in its
            // last bit could move a truncated coordinate by one.
            const double phi = degrees * 0.017453292519943295;
            auto expected = tessel_test::ReferenceRotation(arr, size.W, size.H, phi);
            EXPECT_EQ(Plain(TextureTools::rotateSquare(arr, size.W, size.H, phi)), expected);
            EXPECT_EQ(Plain(TextureTools::rotateSquare(arr, size.W, size.H, phi, &engine.GetWorkers())), expected);
            EXPECT_EQ(Plain(TextureTools::rotateSquare(arr, size.W, size.H, phi, nullptr)), expected);
        }
    }
}

TEST_F(TextureToolsTest, RotationEdgeCases) {
    auto arr = Tagged(4, 4)->GetPixels32();
    EXPECT_EQ(Plain(TextureTools::rotateSquare(arr, 4, 4, 0.0)), arr) << "phi 0 copies";

    // The centre is (2, 2). Pixel (1, 1) lies one step before it on both axes and takes its colour
    // from one step after, (3, 3), while (0, 0) would need (4, 4), which is outside.
    auto half = TextureTools::RotateImageMatrix(arr, 4, 4, 180);
    EXPECT_EQ(half[0], Color32{}) << "(0, 0) has no source inside";
    EXPECT_EQ(Where(half[1 * 4 + 1]), (std::pair{3, 3}));
    // Exact arithmetic would give (2, 3). The sine of pi as a double is about 1.2e-16 and not 0,
    // which leaves x a hair below 2, and truncation makes it 1.
    EXPECT_EQ(Where(half[1 * 4 + 2]), (std::pair{1, 3})) << "(2, 1) follows the truncated formula";

    // 90 degrees on 8 x 4 (hx 4, hy 2): sy = trunc(6 - x), so only columns 3 to 6 have a
    // source; the bands beside them stay transparent.
    auto wide = Tagged(8, 4)->GetPixels32();
    auto turned = TextureTools::RotateImageMatrix(wide, 8, 4, 90);
    ASSERT_EQ(turned.size(), wide.size());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(turned[size_t(y) * 8 + x] == Color32{}, x < 3 || x > 6) << "at " << x << ", " << y;
    // Here sx = y + 2 = 2, and sy would be 6 - 4 = 2 without the rounding error.
    EXPECT_EQ(Where(turned[0 * 8 + 4]), (std::pair{2, 1})) << "c * dy is a hair below 0, so sy truncates to 1";
    // In the same way sx = 3 + 2 = 5 and sy = 6 - 6 = 0.
    EXPECT_EQ(Where(turned[3 * 8 + 6]), (std::pair{5, 0})) << "counter-clockwise: the bottom row turns to the right";

    // 5 x 4 needs 20 pixels and arr holds 16. The size is checked even at phi 0, where the pixels
    // would only be copied.
    EXPECT_THROW(TextureTools::rotateSquare(arr, 5, 4, 0.0), std::invalid_argument) << "too few pixels";
}

// The output has arr.size() pixels also when arr holds more than the image: those past it
// have no source and must come back transparent, not as whatever the memory held.
TEST_F(TextureToolsTest, PixelsPastTheImageAreTransparent) {
    auto arr = Tagged(4, 4)->GetPixels32();
    // The five extra pixels are not transparent, so copying them through would be caught as well
    // as leaving memory unset.
    arr.resize(arr.size() + 5, Color32{9, 9, 9, 9});
    for (auto [width, height] : {std::pair{4, 4}, std::pair{0, 4}, std::pair{4, 0}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        {
            // Freed memory of the output's size, which its allocation is likely to reuse.
            std::vector<Color32> junk(arr.size(), Color32{0xAB, 0xAB, 0xAB, 0xAB});
            ASSERT_EQ(junk.back().r, 0xAB);
        }
        auto rotated = TextureTools::rotateSquare(arr, width, height, 0.0, nullptr);
        ASSERT_EQ(rotated.size(), arr.size());
        // Starts at the first index past the image: 16 for 4 x 4, and 0 when a side is 0, where
        // the whole output must be transparent.
        for (size_t i = size_t(width) * size_t(height); i < rotated.size(); ++i)
            EXPECT_EQ(rotated[i], Color32{}) << "at " << i;
    }
}

// Both calls must take their copy of the pixels before they return. The source is overwritten
// before the first step, so a rotation that read it later would give the wrong colours instead of
// those computed from original.
TEST_F(TextureToolsTest, RotateTextureWorksOnACopyTakenAtTheCall) {
    auto source = Tagged(64, 48);
    const auto original = source->GetPixels32();
    engine::Task<TesselModule::Runtime::Cores::Common::RotatedPixels> pixels = TextureTools::RotateTexture(*source, 30);
    engine::Task<std::unique_ptr<Texture>> image = TextureTools::RotateTextureAsync(*source, 30);
    source->SetPixels32(std::vector<Color32>(original.size(), Color32{1, 2, 3, 4}));  // changes after the copy
    // The rotation runs on a worker, in real time: a fast build steps 200 frames before it ends.
    for (int i = 0; i < 5000 && !(pixels.IsDone() && image.IsDone()); ++i) {
        engine.Step();
        // Gives the worker real time to finish. With at most 5000 rounds of at least a
        // millisecond, the loop waits five seconds or more before the checks below fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(pixels.IsDone());
    ASSERT_TRUE(image.IsDone());
    const auto expected = tessel_test::ReferenceRotation(original, 64, 48, 30 * 0.017453292519943295);
    EXPECT_EQ(Plain(pixels.Get()), expected);
    const std::unique_ptr<Texture>& texture = image.Get();
    EXPECT_EQ(texture->Width(), 64);
    EXPECT_EQ(texture->Format(), render::TextureFormat::RGBA32);
    EXPECT_TRUE(texture->HasMipmaps());
    EXPECT_GT(texture->Revision(), 0u);
    EXPECT_EQ(texture->GetPixels32(), expected);
}

// Passes the drawing on to the shared CPU scaler, keeps the last filter mode it was given and
// counts the targets that have been destroyed. That count is how the test sees that the caller
// lets go of its offscreen image.
class CountingScaler : public render::ImageScaler {
public:
    int Released = 0;
    render::FilterMode Mode{};
    class Target : public render::ScaledImage {
    public:
        // Keeps a reference to the scaler for the destructor's count, so the scaler must outlive
        // every target it hands out.
        Target(CountingScaler& _owner, std::unique_ptr<render::ScaledImage> _inner) : owner(_owner), inner(std::move(_inner)) {}
        ~Target() override { ++owner.Released; }
        int Width() const override { return inner->Width(); }
        int Height() const override { return inner->Height(); }
        std::vector<Color32> ReadPixels(const render::RectInt& _r) override { return inner->ReadPixels(_r); }

    private:
        CountingScaler& owner;
        std::unique_ptr<render::ScaledImage> inner;
    };
    std::unique_ptr<render::ScaledImage> Draw(Texture& _source, int _w, int _h, render::FilterMode _mode) override {
        Mode = _mode;
        return std::make_unique<Target>(*this, render::CpuImageScaler::Shared().Draw(_source, _w, _h, _mode));
    }
};

TEST_F(TextureToolsTest, ScaledAndScaleDrawThroughTheScalerAndReleaseItsTarget) {
    CountingScaler scaler;
    // The image services now point to a local of this test, so the last line must set it back to
    // null. Keep to EXPECT in between: a failing ASSERT would return early and leave the pointer
    // behind.
    render::ImageServices::Current().SetScaler(&scaler);
    auto source = Tagged(8, 4);
    // Remembered because a rise in the source's revision is the sign that it was uploaded before
    // drawing.
    const uint64_t revision = source->Revision();

    auto half = TextureTools::scaled(*source, 4, 2, render::FilterMode::Point);
    EXPECT_EQ(scaler.Released, 1) << "the offscreen target is released after the read-back";
    // scaled leaves the requested filter mode set on its source, a side effect callers can see.
    EXPECT_EQ(source->GetFilterMode(), render::FilterMode::Point);
    EXPECT_GT(source->Revision(), revision) << "the source is uploaded before drawing";
    EXPECT_EQ(half->Format(), render::TextureFormat::ARGB32);
    EXPECT_TRUE(half->HasMipmaps());
    EXPECT_EQ(half->Revision(), 0u) << "scaled leaves its result on the CPU";
    // Halving puts the centre of target pixel (0, 0) at 0.5 * 2 = 1 on both axes, so point
    // sampling picks (1, 1). For (3, 1) it is 3.5 * 2 = 7 and 1.5 * 2 = 3.
    EXPECT_EQ(Where(half->GetPixel32(0, 0)), (std::pair{1, 1}));
    EXPECT_EQ(Where(half->GetPixel32(3, 1)), (std::pair{7, 3}));

    // Unlike scaled, this replaces the size and pixels of the texture it is given.
    TextureTools::scale(*source, 16, 8, render::FilterMode::Bilinear);
    EXPECT_EQ(scaler.Released, 2);
    EXPECT_EQ(scaler.Mode, render::FilterMode::Bilinear);
    EXPECT_EQ(source->Width(), 16);
    EXPECT_EQ(source->Height(), 8);
    EXPECT_EQ(source->Format(), render::TextureFormat::RGBA32);
    EXPECT_EQ(Where(source->GetPixel32(0, 0)), (std::pair{0, 0}));
    // The centre of pixel 15 maps to 15.5 / 2 = 7.75, past the last source centre at 7.5, so
    // nothing is blended in and the corner keeps its exact tag. The same holds at the opposite
    // corner, where 0.25 lies before 0.5.
    EXPECT_EQ(Where(source->GetPixel32(15, 7)), (std::pair{7, 3}));
    render::ImageServices::Current().SetScaler(nullptr);
}

} // namespace
