// Camera images from a video file or a V4L2 device in place of the simulated sensor: one frame
// per engine frame when stepped, the frame due in real time, a loop at the end, the frames on
// the sensor's background, and the failures to open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <numeric>
#include <thread>

#include "platform/engine/MainThread.h"
#include "platform/media/Mp4Writer.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderTarget.h"
#include "platform/xr/FeedCameraSource.h"
#include "platform/xr/V4L2CameraFeed.h"
#include "platform/xr/XRSimulation.h"
#include "support/XRCameraTestSupport.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;

constexpr int Frames = 20;
int Level(int _index) { return 40 + 8 * _index; }
int IndexOf(double _level) { return int(std::lround((_level - 40.0) / 8.0)); }

// A video whose frame i is flat grey at Level(i), 320 x 240 at 30 fps.
void WriteCountingVideo(engine::Engine& _engine, const fs::path& _path) {
    media::MediaRecorderSettings settings;
    settings.Width = 320;
    settings.Height = 240;
    auto writer = media::Mp4Writer::Create(_path, settings);
    ASSERT_TRUE(writer) << writer.Error();
    for (int i = 0; i < Frames; ++i) {
        const std::vector<uint8_t> frame(320 * 240 * 4, uint8_t(Level(i)));
        writer.Value()->CommitFrame(frame, i / 30.0);
        // The writer drops frames it has no buffer for: let it keep up.
        for (int wait = 0; wait < 2000 && writer.Value()->Stats().FramesEncoded < uint64_t(i + 1); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(writer.Value()->Stats().FramesDropped, 0u);
    bool done = false;
    writer.Value()->FinishWriting([&](const engine::Result<std::string>& _written) {
        EXPECT_TRUE(_written) << _written.Error();
        done = true;
    });
    for (int i = 0; i < 2000 && !done; ++i) {
        _engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(done);
}

double Mean(const vision::GrayImage& _image) {
    return std::accumulate(_image.Pixels.begin(), _image.Pixels.end(), 0.0) / double(_image.Pixels.size());
}

class FeedCameraSourceTest : public XRCameraTest {
protected:
    void SetUp() override {
        fs::create_directories(root);
        video = root / "counting.mp4";
        WriteCountingVideo(engine, video);
    }
    fs::path video;
};

TEST_F(FeedCameraSourceTest, SteppedRunShowsOneFramePerEngineFrameOnTheSensorAndLoops) {
    xr::XRSimulation& simulation = xr::XRSimulation::Current();
    auto opened = xr::FeedCameraSource::Open(simulation, video);
    ASSERT_TRUE(opened) << opened.Error();
    xr::FeedCameraSource& source = *opened.Value();
    simulation.SetCameraSource(std::move(opened).Value());
    ASSERT_EQ(&simulation.GetCameraSource(), &source);
    source.Acquire();
    simulation.AcquireSensor();
    const bool gpu = GpuUnavailable().empty();

    int64_t last = 0;
    for (int step = 0; step < Frames + 5; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        engine.Step();
        auto frame = source.TakeLatest(last);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Frame, engine.GetClock().FrameCount());
        EXPECT_FALSE(source.TakeLatest(frame->Frame)) << "one image per frame";
        last = frame->Frame;
        // 320 x 240 scaled to the working width; the intrinsics fit the scaled image.
        ASSERT_EQ(frame->Image->Width, 640);
        ASSERT_EQ(frame->Image->Height, 480);
        EXPECT_NEAR(frame->Intrinsics.Cy, 239.5, 1e-9);
        EXPECT_EQ(IndexOf(Mean(*frame->Image)), step % Frames) << "after the last frame the file starts again";
        if (gpu && step == 3) {
            // The sensor drew the frame as its background: what the screen's camera background shows.
            render::RenderTarget& target = simulation.GetSensorTarget();
            auto read = render::Texture::Create(target.Width(), target.Height());
            render::RenderTarget* previous = render::RenderTarget::GetActive();
            render::RenderTarget::SetActive(&target);
            read->ReadPixels({0, 0, target.Width(), target.Height()}, 0, 0, false);
            render::RenderTarget::SetActive(previous);
            const auto pixels = read->GetPixels32();
            const render::Color32 centre = pixels[size_t(target.Height() / 2) * size_t(target.Width()) + size_t(target.Width() / 2)];
            EXPECT_NEAR(int(centre.g), Level(3), 4);
        }
    }
    EXPECT_EQ(source.FramesShown(), Frames + 5);
    source.Release();
    EXPECT_FALSE(source.TakeLatest(0)) << "nobody holds it";
}

TEST_F(FeedCameraSourceTest, SourcesThatDoNotOpenSayWhy) {
    fs::path text = root / "notes.mp4";
    std::ofstream(text) << "not a video";
    // A tenth of a second of 8 kHz 8-bit mono silence: a file that decodes, with no picture.
    const fs::path sound = root / "sound.wav";
    {
        std::ofstream out(sound, std::ios::binary);
        auto u32 = [&](uint32_t _v) { for (int i = 0; i < 4; ++i) out.put(char((_v >> (8 * i)) & 0xff)); };
        auto u16 = [&](uint16_t _v) { out.put(char(_v & 0xff)), out.put(char(_v >> 8)); };
        out << "RIFF";
        u32(36 + 800);
        out << "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
        out << "data";
        u32(800);
        out << std::string(800, char(128));
    }
    const struct {
        fs::path Path;
        std::string Error;
    } cases[] = {
        {root / "missing.mp4", "camera " + (root / "missing.mp4").string() + ": no such video file"},
        {text, "camera " + text.string() + ": "},
        {sound, "camera " + sound.string() + ": " + fs::absolute(sound).string() + " has no video stream"},
        {"/dev/video63", "camera /dev/video63: cannot open: No such file or directory"},
        {"/dev/null", "camera /dev/null: not a V4L2 device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.string());
        auto opened = xr::FeedCameraSource::Open(xr::XRSimulation::Current(), c.Path);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.Error().substr(0, c.Error.size()), c.Error);
        EXPECT_GT(opened.Error().size(), c.Path.string().size() + 9) << "a reason follows: " << opened.Error();
    }
}

// Real time: frames come at the file's rate, whatever the engine's frame rate; late ones are skipped.
TEST(FeedCameraSourceRealTimeTest, ShowsTheFrameDueAndSkipsLateOnes) {
    const fs::path folder = fs::temp_directory_path() / ("tessel-xr-feed-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    engine::Engine::Settings settings;
    settings.Timing.Mode = engine::ClockMode::RealTime;
    engine::Engine engine(settings);
    WriteCountingVideo(engine, folder / "counting.mp4");
    xr::XRSimulation& simulation = xr::XRSimulation::Current();
    auto opened = xr::FeedCameraSource::Open(simulation, folder / "counting.mp4");
    ASSERT_TRUE(opened) << opened.Error();
    xr::FeedCameraSource& source = *opened.Value();
    simulation.SetCameraSource(std::move(opened).Value());
    source.Acquire();

    engine.Step();
    auto first = source.TakeLatest(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(IndexOf(Mean(*first->Image)), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // 12 frames are due by now
    engine.Step();
    auto later = source.TakeLatest(first->Frame);
    ASSERT_TRUE(later);
    EXPECT_GE(IndexOf(Mean(*later->Image)), 11) << "the frame due, not the next one in the file";
    EXPECT_EQ(source.FramesShown(), 2) << "the skipped frames were never shown";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The camera's reader on a pipe standing in for the device: each frame captured is handed out
// once, RGB rows (with the driver's padding) become RGBA bottom row first, and a device that
// goes away ends the feed at once instead of leaving the reader spinning and stepped runs
// waiting a second for every frame.
TEST(V4L2CameraFeedTest, HandsOutEachFrameOnceAndEndsWhenTheDeviceGoes) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    engine::LogCapture log;
    auto feed = xr::V4L2CameraFeed::FromDescriptor(ends[0], 2, 2, 8, 16, "pipe");
    // Two rows of two RGB pixels, each row padded to 8 bytes; the top row first.
    const uint8_t image[16] = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
    ASSERT_EQ(::write(ends[1], image, sizeof image), ssize_t(sizeof image));
    auto frame = feed->Next(0.0, true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width, 2);
    EXPECT_EQ(frame->Height, 2);
    EXPECT_EQ(frame->Rgba, (std::vector<uint8_t>{70, 80, 90, 255, 100, 110, 120, 255, 10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_FALSE(feed->Next(0.0, false)) << "a frame is handed out once";

    ::close(ends[1]);  // unplugged
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(feed->Next(0.0, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "an ended feed is not waited for";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "xr: camera pipe stopped: end of stream"));
}

} // namespace
} // namespace tessel_test
