// Camera-image conversion: crop, scale, formats, mirroring, failures, and when the callback runs.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderTarget.h"
#include "platform/xr/XRCpuImage.h"
#include "platform/xr/detail/CpuImageFrame.h"
#include "support/XRCameraTestSupport.h"

namespace {

using tessel_test::XRCameraTest;
using xr::AsyncConversionStatus;
using xr::ConversionParams;
using xr::CpuImageTransformation;

// Eight by six is small enough for every pixel to get its own colour and be compared one by one.
constexpr int W = 8, H = 6;

// Pixel (x, row) of the native (top-down) image: every pixel differs.
render::Color32 Native(int _x, int _row) {
    // Red encodes the column and green the row. The largest values are 20 + 7 * 25 = 195 and 10 +
    // 5 * 30 = 160, so neither wraps in a byte.
    return {uint8_t(20 + _x * 25), uint8_t(10 + _row * 30), 200, 255};
}

// What the conversion callback delivered. A Frame of -1 means that it has not run yet, and Convert
// uses that as its signal to keep stepping.
struct Outcome {
    AsyncConversionStatus Status = AsyncConversionStatus::Pending;
    std::vector<uint8_t> Bytes;
    int64_t Frame = -1;
};

// Tests first fill the target with DrawPattern or a drawing of their own; Image then wraps that
// target as a camera image, and Convert runs one conversion on it to the end.
class XRCpuImageTest : public XRCameraTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GPU();
        MakePhone();
    }

    // A target holding the native pattern (drawn as its background, point-sampled).
    void DrawPattern() {
        target = render::RenderTarget::Create(W, H, 0);
        source = render::Texture::Create(W, H);
        // Point sampling copies one texel to each target pixel without blending, which the exact
        // comparisons depend on.
        source->SetFilterMode(render::FilterMode::Point);
        // Texture rows count from the bottom and native rows from the top, so native row 0 is
        // written to y = 5.
        for (int row = 0; row < H; ++row)
            for (int x = 0; x < W; ++x) source->SetPixel(x, H - 1 - row, Native(x, row));
        source->Apply();
        auto* camera = engine::SceneObject::Create("Pattern camera")->AddComponent<render::Camera>();
        // With no layer in the mask the camera draws no objects, and only the background texture
        // reaches the target.
        camera->CullingMask = 0;
        camera->TargetTexture = engine::Ref<render::RenderTarget>(target.get());
        camera->BackgroundTexture = engine::Ref<render::Texture>(source.get());
        camera->Render();
        // The pattern is drawn once by the explicit Render call. Disabling the camera afterwards
        // keeps it out of the frames that the tests step through.
        camera->SetEnabled(false);
    }

    // Builds the image by hand from the target instead of taking one from a camera manager. The
    // target must exist already, and the image is stamped with the current frame number.
    xr::XRCpuImage Image() {
        auto frame = std::make_shared<xr::detail::CpuImageFrame>();
        frame->Target = engine::Ref<render::RenderTarget>(target.get());
        frame->Width = W;
        frame->Height = H;
        frame->Frame = engine.GetClock().FrameCount();
        return xr::XRCpuImage(frame);
    }

    // Converts and steps until the callback ran (a few frames at most).
    Outcome Convert(const ConversionParams& _params) {
        Outcome outcome;
        xr::XRCpuImage image = Image();
        image.ConvertAsync(_params, [&](AsyncConversionStatus _status, const ConversionParams&, std::span<const uint8_t> _bytes) {
            outcome.Status = _status;
            // The span is only a view of memory owned elsewhere, so the bytes are copied while the
            // callback runs.
            outcome.Bytes.assign(_bytes.begin(), _bytes.end());
            outcome.Frame = engine.GetClock().FrameCount();
        });
        image.Dispose();  // the conversion keeps what it needs
        // Stops at the first step in which the callback ran. If five steps pass without it, the
        // status stays Pending and the caller's check on it fails.
        for (int i = 0; i < 5 && outcome.Frame < 0; ++i) engine.Step();
        return outcome;
    }

    // The fixture owns the target and its source texture; the camera and the image frame refer to
    // them through Ref handles.
    std::unique_ptr<render::RenderTarget> target;
    std::unique_ptr<render::Texture> source;
};

// Input is given in native coordinates, so its Y counts down from the top row of the image.
struct Case {
    const char* Name;
    render::RectInt Input;
    glm::ivec2 Output;
    render::TextureFormat Format;
    CpuImageTransformation Transformation;
};

// Without scaling, output pixel (column, row) comes from native pixel (Input.X + c, Input.Y + r),
// with c and r mirrored as the transformation says.
const Case exactCases[] = {
    {"whole image RGB24", {0, 0, W, H}, {W, H}, render::TextureFormat::RGB24, CpuImageTransformation::None},
    {"whole image RGBA32", {0, 0, W, H}, {W, H}, render::TextureFormat::RGBA32, CpuImageTransformation::None},
    {"crop from the top-left origin", {2, 1, 4, 3}, {4, 3}, render::TextureFormat::RGB24, CpuImageTransformation::None},
    {"mirror rows", {1, 2, 5, 4}, {5, 4}, render::TextureFormat::RGB24, CpuImageTransformation::MirrorY},
    {"mirror columns", {0, 0, W, H}, {W, H}, render::TextureFormat::RGBA32, CpuImageTransformation::MirrorX},
    {"mirror both", {3, 0, 5, 2}, {5, 2}, render::TextureFormat::RGB24,
     static_cast<CpuImageTransformation>(3)},
};

// Runs the whole table twice, once on a device with asynchronous read-back and once without, and
// expects the same bytes from both.
TEST_F(XRCpuImageTest, ConvertsCropsAndMirrorsPixelExactWithBothReadPaths) {
    for (bool async : {true, false}) {
        MakePhone({{"asyncReadback", async}});
        DrawPattern();
        for (const Case& c : exactCases) {
            SCOPED_TRACE(std::string(c.Name) + (async ? " (async read-back)" : " (synchronous read)"));
            ConversionParams params{c.Input, c.Output, c.Format, c.Transformation};
            const Outcome outcome = Convert(params);
            ASSERT_EQ(outcome.Status, AsyncConversionStatus::Ready);
            const size_t bpp = c.Format == render::TextureFormat::RGBA32 ? 4 : 3;
            // Rows are packed without padding: the 4 x 3 crop in RGB24 gives exactly 36 bytes.
            ASSERT_EQ(outcome.Bytes.size(), size_t(c.Output.x * c.Output.y) * bpp);
            // Bit 1 mirrors columns and bit 2 mirrors rows, so the value 3 in the last case asks
            // for both.
            const bool mx = (int(c.Transformation) & 1) != 0, my = (int(c.Transformation) & 2) != 0;
            for (int r = 0; r < c.Output.y; ++r)
                for (int col = 0; col < c.Output.x; ++col) {
                    // Mirroring happens within the cropped rectangle, not the whole image. For the
                    // case that mirrors rows, with input {1, 2, 5, 4}, output pixel (0, 0) comes
                    // from column 1 and row 2 + 4 - 1 = 5, whose colour is (45, 160, 200).
                    const int sx = c.Input.X + (mx ? c.Output.x - 1 - col : col);
                    const int sr = c.Input.Y + (my ? c.Output.y - 1 - r : r);
                    const render::Color32 want = Native(sx, sr);
                    // In a 4-wide RGB24 result, column 2 of row 1 starts at byte (1 * 4 + 2) * 3 =
                    // 18.
                    const uint8_t* got = outcome.Bytes.data() + (size_t(r) * c.Output.x + col) * bpp;
                    ASSERT_EQ(got[0], want.r) << "at " << col << "," << r;
                    ASSERT_EQ(got[1], want.g) << "at " << col << "," << r;
                    ASSERT_EQ(got[2], want.b) << "at " << col << "," << r;
                    if (bpp == 4) {
                        ASSERT_EQ(got[3], 255);
                    }
                }
        }
    }
}

TEST_F(XRCpuImageTest, ScalesTheInputRectangle) {
    // Quadrant colours survive a 2x downscale and a 2x upscale away from the quadrant edges.
    target = render::RenderTarget::Create(W, H, 0);
    source = render::Texture::Create(W, H);
    source->SetFilterMode(render::FilterMode::Point);
    const render::Color32 topLeft{255, 0, 0, 255}, bottomRight{0, 0, 255, 255}, other{0, 255, 0, 255};
    // y counts from the bottom here, so y >= 3 is the upper half and topLeft lands in native rows
    // 0 to 2.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            source->SetPixel(x, y, (x < W / 2 && y >= H / 2) ? topLeft : (x >= W / 2 && y < H / 2) ? bottomRight : other);
    source->Apply();
    auto* camera = engine::SceneObject::Create("Pattern camera")->AddComponent<render::Camera>();
    camera->CullingMask = 0;
    camera->TargetTexture = engine::Ref<render::RenderTarget>(target.get());
    camera->BackgroundTexture = engine::Ref<render::Texture>(source.get());
    camera->Render();
    camera->SetEnabled(false);

    // Each output pixel covers 2 x 2 input pixels. Output row 1 covers native rows 2 and 3, which
    // lie on both sides of the quadrant edge, so only corner pixels are checked below.
    const Outcome down = Convert({{0, 0, W, H}, {4, 3}, render::TextureFormat::RGB24, CpuImageTransformation::None});
    ASSERT_EQ(down.Status, AsyncConversionStatus::Ready);
    ASSERT_EQ(down.Bytes.size(), 4u * 3u * 3u);
    // Reads one pixel of a packed RGB24 result and sets alpha to 255, so that it compares equal to
    // the opaque colours above.
    auto at = [](const Outcome& _o, int _w, int _x, int _row) {
        const uint8_t* p = _o.Bytes.data() + (size_t(_row) * _w + _x) * 3;
        return render::Color32{p[0], p[1], p[2], 255};
    };
    EXPECT_EQ(at(down, 4, 0, 0), topLeft);      // top-left of the native rows
    EXPECT_EQ(at(down, 4, 3, 2), bottomRight);

    // The centre 4 x 3 straddles all four quadrants; its corners keep their colours.
    const Outcome up = Convert({{2, 1, 4, 3}, {8, 6}, render::TextureFormat::RGB24, CpuImageTransformation::None});
    ASSERT_EQ(up.Status, AsyncConversionStatus::Ready);
    ASSERT_EQ(up.Bytes.size(), 8u * 6u * 3u);
    // The crop holds native columns 2 to 5 and rows 1 to 3. Its corners (2, 1), (5, 1) and (5, 3)
    // fall in the upper left, upper right and lower right quadrants, which gives the three
    // expected colours.
    EXPECT_EQ(at(up, 8, 0, 0), topLeft);
    EXPECT_EQ(at(up, 8, 7, 0), other);
    EXPECT_EQ(at(up, 8, 7, 5), bottomRight);
}

TEST_F(XRCpuImageTest, InvalidRequestsFailInALaterFrameWithoutBytes) {
    DrawPattern();
    // The first rectangle ends at column 4 + 8 = 12 of 8 and the second at row 3 + 4 = 7 of 6. The
    // last entry has a valid rectangle but a transformation value outside the two mirror bits.
    const ConversionParams invalid[] = {
        {{4, 0, W, H}, {W, H}, render::TextureFormat::RGB24, CpuImageTransformation::None},   // past the right edge
        {{0, 3, W, H - 2}, {W, H}, render::TextureFormat::RGB24, CpuImageTransformation::None},  // past the bottom
        {{-1, 0, 4, 4}, {4, 4}, render::TextureFormat::RGB24, CpuImageTransformation::None},
        {{0, 0, 0, H}, {W, H}, render::TextureFormat::RGB24, CpuImageTransformation::None},   // empty rectangle
        {{0, 0, W, H}, {0, H}, render::TextureFormat::RGB24, CpuImageTransformation::None},   // empty output
        {{0, 0, W, H}, {W, H}, render::TextureFormat::ARGB32, CpuImageTransformation::None},  // unsupported format
        {{0, 0, W, H}, {W, H}, render::TextureFormat::RGB24, static_cast<CpuImageTransformation>(8)},
    };
    for (const ConversionParams& params : invalid) {
        SCOPED_TRACE(::testing::Message() << "rect " << params.inputRect.X << "," << params.inputRect.Y << " "
                                          << params.inputRect.Width << "x" << params.inputRect.Height);
        // Taken before the request, so the comparison below shows that even a request refused for
        // its parameters is answered in a later frame and not from within ConvertAsync.
        const int64_t requested = engine.GetClock().FrameCount();
        const Outcome outcome = Convert(params);
        EXPECT_EQ(outcome.Status, AsyncConversionStatus::Failed);
        EXPECT_TRUE(outcome.Bytes.empty());
        EXPECT_GT(outcome.Frame, requested);
    }
}

TEST_F(XRCpuImageTest, CallbackNeverRunsInTheRequestFrameAndReturnsTheParameters) {
    DrawPattern();
    const ConversionParams params{{1, 1, 4, 4}, {2, 2}, render::TextureFormat::RGB24, CpuImageTransformation::MirrorY};
    std::optional<ConversionParams> echoed;
    int64_t calledIn = -1;
    int64_t requestedIn = -1;
    // Requested from inside a frame (a behaviour-free system of the Animation phase).
    const auto id = engine.AddSystem(engine::FramePhase::Animation, 0, [&] {
        // The system runs in every step, but only its first run may issue a request; later runs
        // would overwrite requestedIn and start more conversions.
        if (requestedIn >= 0) return;
        requestedIn = engine.GetClock().FrameCount();
        Image().ConvertAsync(params, [&](AsyncConversionStatus, const ConversionParams& _params, std::span<const uint8_t>) {
            echoed = _params;
            calledIn = engine.GetClock().FrameCount();
        });
    });
    // The request is made and this whole frame finishes within one step, so a callback from a
    // later phase of the same frame would be caught too.
    engine.Step();
    EXPECT_FALSE(echoed.has_value()) << "called back in the frame of the request";
    for (int i = 0; i < 4 && !echoed; ++i) engine.Step();
    // The system's lambda refers to local variables of this test, so it is removed before they go
    // out of scope.
    engine.RemoveSystem(id);
    ASSERT_TRUE(echoed.has_value());
    EXPECT_GT(calledIn, requestedIn);
    EXPECT_EQ(echoed->inputRect, params.inputRect);
    EXPECT_EQ(echoed->outputDimensions, params.outputDimensions);
    EXPECT_EQ(echoed->transformation, params.transformation);
}

TEST_F(XRCpuImageTest, AnImageWhoseFrameIsGoneFails) {
    DrawPattern();
    // Created before the target is destroyed. Convert cannot be used here, because it makes its
    // own image only when it is called.
    xr::XRCpuImage image = Image();
    // Destroys the engine object while the image still refers to it; the conversion must report
    // Failed instead of reading from it.
    target->Destroy();
    AsyncConversionStatus status = AsyncConversionStatus::Pending;
    image.ConvertAsync({{0, 0, W, H}, {W, H}, render::TextureFormat::RGB24, CpuImageTransformation::None},
                       [&](AsyncConversionStatus _status, const ConversionParams&, std::span<const uint8_t>) { status = _status; });
    engine.StepFrames(3);
    EXPECT_EQ(status, AsyncConversionStatus::Failed);
    EXPECT_FALSE(xr::XRCpuImage().IsValid());
}

} // namespace
