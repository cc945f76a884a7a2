// The frame grabber: crops, the one-second timer, failures and the crop-size rule.
#include <memory>
#include <string>
#include <vector>

#include "ImageTrackingWorld.h"
#include "platform/net/Base64.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ImageCodec.h"
#include "platform/xr/ARCameraManager.h"
#include "tracking/AccessingCameraFrameAlgorithm.h"

namespace {

using namespace TesselModule::Runtime::Cores::ARAlgorithm;

// A frame as the conversion delivers it: RGB24, rows bottom-up; each pixel encodes its place.
struct Frame {
    xr::ConversionParams parameters;
    std::vector<uint8_t> bytes;
};

// The input rectangle and the output dimensions are the same size, so the frame is described as
// neither cropped nor scaled before it reaches the grabber. The bytes are packed without row
// padding, three per pixel: 640 by 480 gives 921600 bytes.
Frame MakeFrame(int _width, int _height) {
    Frame frame;
    frame.parameters.inputRect = {0, 0, _width, _height};
    frame.parameters.outputDimensions = {_width, _height};
    frame.parameters.outputFormat = render::TextureFormat::RGB24;
    frame.parameters.transformation = xr::CpuImageTransformation::MirrorY;
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x) {
            // Red and green hold the low bytes of x and y, and blue holds what they lose: x / 256
            // in its upper four bits and y / 256 in its lower four. Pixel (300, 260) becomes 44,
            // 4, 17. Each pixel stays unique while both sides are at most 4096, so a crop taken
            // from the wrong place cannot match by chance.
            frame.bytes.push_back(static_cast<uint8_t>(x % 256));
            frame.bytes.push_back(static_cast<uint8_t>(y % 256));
            frame.bytes.push_back(static_cast<uint8_t>((x / 256) * 16 + y / 256));
        }
    return frame;
}

// Repeats the formula of MakeFrame and has to change together with it. Alpha is 255 because the
// comparison covers four channels while the frame stores three.
render::Color32 FramePixel(int _x, int _y) {
    return {static_cast<uint8_t>(_x % 256), static_cast<uint8_t>(_y % 256), static_cast<uint8_t>((_x / 256) * 16 + _y / 256), 255};
}

// The crop holds exactly the frame's pixels from (_x, _y) on.
void ExpectCropOf(const render::Texture& _crop, int _x, int _y) {
    // Counts every mismatch but prints only the first three, so a shifted crop does not flood the
    // output. A crop without pixels would pass, which is why the tests check width and height as
    // well.
    int wrong = 0;
    for (int y = 0; y < _crop.Height(); ++y)
        for (int x = 0; x < _crop.Width(); ++x)
            if (!(_crop.GetPixel32(x, y) == FramePixel(_x + x, _y + y)) && ++wrong <= 3)
                ADD_FAILURE() << "crop pixel (" << x << ", " << y << ")";
    EXPECT_EQ(wrong, 0);
}

class AccessingCameraFrameAlgorithmTest : public tessel_test::ImageTrackingWorld {};

TEST_F(AccessingCameraFrameAlgorithmTest, CropsTheConfiguredPartAndKeepsItAsBase64Jpeg) {
    struct Case {
        // Left, bottom, width and height as fractions of the frame; the remaining fields are the
        // same crop in pixels.
        glm::vec4 rect;
        int width, height, x, y;
    };
    // For the second case 0.25 * 640 = 160 and 0.25 * 480 = 120 give the corner, and half of each
    // side gives 320 by 240. That crop is centred, so it does not show from which edge y is
    // counted.
    const Case cases[] = {
        {{0.f, 0.f, 1.f, 1.f}, 640, 480, 0, 0},
        {{0.25f, 0.25f, 0.5f, 0.5f}, 320, 240, 160, 120},
    };
    const Frame frame = MakeFrame(640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Each case needs a new grabber, because the next check expects no text before the first
        // frame.
        AccessingCameraFrameAlgorithm grabber(Rig().CameraManager.Get(), c.rect);
        EXPECT_FALSE(grabber.GetFrameBase64());
        // The frame is handed over directly, without Initialize or stepped frames, so the timer
        // plays no part. The results are read straight afterwards: cropping and encoding have to
        // be finished when the call returns.
        grabber.ProcessImage(xr::AsyncConversionStatus::Ready, frame.parameters, frame.bytes);

        ASSERT_NE(grabber.GetCropFrameTexture(), nullptr);
        const render::Texture& crop = *grabber.GetCropFrameTexture();
        EXPECT_EQ(crop.Width(), c.width);
        EXPECT_EQ(crop.Height(), c.height);
        EXPECT_EQ(crop.Format(), render::TextureFormat::RGB24);
        ExpectCropOf(crop, c.x, c.y);

        ASSERT_TRUE(grabber.GetFrameBase64());
        auto jpeg = net::Base64Decode(*grabber.GetFrameBase64());
        ASSERT_TRUE(jpeg) << jpeg.Error();
        const std::vector<uint8_t> bytes(jpeg.Value().begin(), jpeg.Value().end());
        // JPEG is lossy, so only the size of the decoded picture is compared. The exact pixels
        // were checked on the crop texture above.
        auto decoded = render::ImageCodec::DecodeJpegPixels(bytes, render::TextureFormat::RGB24);
        ASSERT_TRUE(decoded) << decoded.Error();
        EXPECT_EQ(decoded->Width, c.width);
        EXPECT_EQ(decoded->Height, c.height);
    }
}

// The first crop sizes the crop texture; a frame of another size is cropped into a texture
// resized to the new crop, not squeezed into the old one.
TEST_F(AccessingCameraFrameAlgorithmTest, FrameOfAnotherSizeResizesTheCrop) {
    AccessingCameraFrameAlgorithm grabber(Rig().CameraManager.Get(), {0.25f, 0.25f, 0.5f, 0.5f});
    const Frame first = MakeFrame(640, 480);
    grabber.ProcessImage(xr::AsyncConversionStatus::Ready, first.parameters, first.bytes);
    // A copy, because the next frame replaces the grabber's text.
    const std::string firstText = *grabber.GetFrameBase64();

    const Frame smaller = MakeFrame(320, 240);
    grabber.ProcessImage(xr::AsyncConversionStatus::Ready, smaller.parameters, smaller.bytes);
    // Fetched after the second frame, so it refers to the texture the grabber holds now. A quarter
    // of 320 by 240 puts the corner at (80, 60).
    const render::Texture& crop = *grabber.GetCropFrameTexture();
    EXPECT_EQ(crop.Width(), 160);
    EXPECT_EQ(crop.Height(), 120);
    ExpectCropOf(crop, 80, 60);
    EXPECT_EQ(grabber.GetFrameTexture()->Width(), 320);
    EXPECT_NE(*grabber.GetFrameBase64(), firstText);
}

TEST_F(AccessingCameraFrameAlgorithmTest, FailuresAreLoggedAndKeepThePreviousFrame) {
    AccessingCameraFrameAlgorithm grabber(Rig().CameraManager.Get(), {0.f, 0.f, 1.f, 1.f});
    const Frame frame = MakeFrame(64, 48);
    grabber.ProcessImage(xr::AsyncConversionStatus::Ready, frame.parameters, frame.bytes);
    const std::string kept = *grabber.GetFrameBase64();

    // The empty data goes with parameters that still describe 64 by 48 pixels, or 9216 bytes, so
    // the status has to be checked before any pixel is read.
    grabber.ProcessImage(xr::AsyncConversionStatus::Failed, frame.parameters, {});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Async request failed with status Failed"));
    EXPECT_EQ(*grabber.GetFrameBase64(), kept);

    // A good frame was processed earlier, so the refusal comes from the null argument.
    EXPECT_FALSE(grabber.CropTexture(nullptr));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Current FrameTexture is Empty!"));
}

TEST_F(AccessingCameraFrameAlgorithmTest, PauseAndResumeAreNotSupported) {
    AccessingCameraFrameAlgorithm grabber(Rig().CameraManager.Get(), {0.f, 0.f, 1.f, 1.f});
    EXPECT_THROW(grabber.PauseAlgorithm(), engine::NotImplementedError);
    EXPECT_THROW(grabber.ResumeAlgorithm(), engine::NotImplementedError);
    EXPECT_TRUE(grabber.IsSupported());
    // Support depends on having a camera manager. This grabber is never initialized, so no tick
    // can find the rig's manager for it.
    AccessingCameraFrameAlgorithm without(nullptr, {0.f, 0.f, 1.f, 1.f});
    EXPECT_FALSE(without.IsSupported());
}

// Without a camera manager the first tick only finds the rig's; the second grabs a frame of
// the sensor, which is processed once its conversion completes. Dispose stops the ticks.
TEST_F(AccessingCameraFrameAlgorithmTest, TicksOncePerSecondFindingTheCameraFirst) {
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
    AimAt(WorldPictureNames().front());
    AccessingCameraFrameAlgorithm grabber(nullptr, {0.f, 0.f, 1.f, 1.f});
    grabber.Initialize();

    StepFrames(61);  // the first tick is at one second
    EXPECT_TRUE(grabber.IsSupported()) << "the first tick finds the rig's camera manager";
    // Leaves time for a conversion to complete, had the first tick started one, while staying well
    // before the second tick.
    StepFrames(10);
    EXPECT_FALSE(grabber.GetFrameBase64()) << "the first tick grabs nothing";

    // 71 frames have passed, so the limit is frame 141: beyond the second tick at two seconds,
    // with room for the conversion.
    ASSERT_TRUE(StepUntil([&] { return grabber.GetFrameBase64().has_value(); }, 70)) << "the second tick grabbed nothing";
    const xr::SensorSettings& sensor = xr::XRSimulation::Current().GetWorld().Sensor;
    EXPECT_EQ(grabber.GetCropFrameTexture()->Width(), sensor.ImageWidth);
    EXPECT_EQ(grabber.GetCropFrameTexture()->Height(), sensor.ImageHeight);

    grabber.Dispose();
    EXPECT_EQ(grabber.GetFrameTexture(), nullptr);
    EXPECT_NE(grabber.GetCropFrameTexture(), nullptr) << "the crop stays until the grabber goes";
    const std::string last = *grabber.GetFrameBase64();
    // Another picture in view would change the text if a tick still ran, and 130 frames span more
    // than two intervals.
    AimAt(WorldPictureNames().back());
    StepFrames(130);
    EXPECT_EQ(*grabber.GetFrameBase64(), last) << "no ticks after Dispose";
    EXPECT_EQ(grabber.GetFrameTexture(), nullptr);
}

} // namespace
