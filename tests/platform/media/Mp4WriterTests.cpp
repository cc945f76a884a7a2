// The MP4 writer on its own: frames and samples committed from two threads, an odd frame
// size cropped to even, the finished path reported on the main thread, and a file that
// cannot be created.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capture/MediaProbe.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MainThread.h"
#include "platform/media/Mp4Writer.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;

// Gives each test an engine to step and a folder path of its own process. The folder is not
// created here; a test that wants to write a file makes it first.
class Mp4WriterTest : public ::testing::Test {
protected:
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    engine::Engine engine;
    fs::path folder = fs::temp_directory_path() / ("tessel-mp4-" + std::to_string(::getpid()));
};

TEST_F(Mp4WriterTest, OddSizesAreCroppedToEvenAndBothTracksAreWrittenFromTheirOwnThreads) {
    // Create does not make missing folders, as the second test shows.
    fs::create_directories(folder);
    media::MediaRecorderSettings settings;
    settings.Width = 65;
    settings.Height = 33;
    settings.SampleRate = 44100;
    settings.Channels = 1;
    auto made = media::Mp4Writer::Create(folder / "odd.mp4", settings);
    ASSERT_TRUE(made) << made.Error();
    media::Mp4Writer& writer = *made.Value();
    EXPECT_EQ(writer.FrameWidth(), 65) << "frames are committed at the asked size";

    // Bottom-up rows: the bottom-left pixel red, the kept area's top-right pixel's block blue;
    // the odd column (x = 64) and row (y = 32) are bright green and must not show.
    std::vector<uint8_t> frame(65 * 33 * 4, 0);
    // Row 0 is the bottom one and a row has 65 pixels of 4 bytes, so set(64, 0) writes at byte
    // 256.
    auto set = [&](int _x, int _y, uint8_t _r, uint8_t _g, uint8_t _b) {
        const size_t at = (size_t(_y) * 65 + size_t(_x)) * 4;
        frame[at] = _r, frame[at + 1] = _g, frame[at + 2] = _b, frame[at + 3] = 255;
    };
    // The order matters, as later calls paint over earlier ones: grey everywhere, then a red 8x8
    // block at the bottom left, then the green edges.
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 65; ++x) set(x, y, 128, 128, 128);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) set(x, y, 255, 0, 0);
    for (int y = 0; y < 33; ++y) set(64, y, 0, 255, 0);
    for (int x = 0; x < 65; ++x) set(x, 32, 0, 255, 0);

    std::thread pictures([&] {
        for (int i = 0; i < 30; ++i) writer.CommitFrame(frame, i / 30.0);
    });
    std::thread sound([&] {
        // 441 samples are 10 ms at 44100 Hz, so 100 blocks make one second, about as long as the
        // 30 frames.
        std::vector<float> block(441, 0.25f);
        for (int i = 0; i < 100; ++i) writer.CommitSamples(block, i / 100.0);
    });
    // Both threads must be done before FinishWriting, or a late commit would be left out and the
    // exact counts below would not hold.
    pictures.join();
    sound.join();
    std::vector<std::string> paths;
    bool onMainThread = false;
    writer.FinishWriting([&](const engine::Result<std::string>& _path) {
        ASSERT_TRUE(_path) << _path.Error();
        paths.push_back(_path.Value());
        onMainThread = engine::IsMainThread();
    });
    writer.CommitFrame(frame, 2.0);  // after the end: left out
    // The callback arrives while the engine is stepped. The loop gives up after 2000 rounds of at
    // least 5 ms, some 10 seconds.
    for (int i = 0; i < 2000 && paths.empty(); ++i) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(paths, std::vector<std::string>{(folder / "odd.mp4").string()});
    EXPECT_TRUE(onMainThread);
    const media::MediaRecorderStats stats = writer.Stats();
    EXPECT_EQ(stats.FramesCommitted, 30u);
    // Frames may be dropped on the way to the encoder, so only the sum is fixed; samples must all
    // be encoded.
    EXPECT_EQ(stats.FramesEncoded + stats.FramesDropped, 30u);
    EXPECT_EQ(stats.SamplesEncoded, 44100u);

    const nlohmann::json probe = Probe(paths.front());
    const nlohmann::json* video = StreamOf(probe, "video");
    const nlohmann::json* audio = StreamOf(probe, "audio");
    ASSERT_TRUE(video && audio) << probe.dump();
    EXPECT_EQ(video->value("width", 0), 64);
    EXPECT_EQ(video->value("height", 0), 32);
    EXPECT_EQ(audio->value("sample_rate", ""), "44100");
    const std::vector<uint8_t> first = FirstFrameRgba(paths.front());
    ASSERT_EQ(first.size(), 64u * 32u * 4u);
    // The decoded picture starts with its top row, so y is flipped to count from the bottom as in
    // the input: pixel(2, 2) reads row 29, at byte (29 * 64 + 2) * 4 = 7432.
    const auto pixel = [&](int _x, int _y) { return &first[(size_t(31 - _y) * 64 + size_t(_x)) * 4]; };
    EXPECT_GT(pixel(2, 2)[0], 200) << "bottom-left stays bottom-left";
    EXPECT_LT(pixel(2, 2)[1], 60);
    // This grey pixel lies two columns and one row from the cropped edges. The bounds leave room
    // for lossy coding, but green leaking in would push its green value up from 128.
    EXPECT_LT(pixel(62, 30)[1], 170) << "no green column or row: cropped away";
    EXPECT_NEAR(pixel(62, 30)[0], 128, 30);
}

TEST_F(Mp4WriterTest, AFileThatCannotBeCreatedOrASizeThatCannotBeEncodedFails) {
    media::MediaRecorderSettings settings;
    settings.Width = 64;
    settings.Height = 32;
    // The size is a valid one here, so only the path can be the cause.
    auto missingFolder = media::Mp4Writer::Create(folder / "no-such" / "x.mp4", settings);
    ASSERT_FALSE(missingFolder);
    EXPECT_NE(missingFolder.Error().find("cannot be written"), std::string::npos) << missingFolder.Error();
    // Cropped to even, a width of 1 leaves no columns. The folder does not exist in this test
    // either, so getting this message shows that the size is judged before the file is opened.
    settings.Width = 1;
    auto tooSmall = media::Mp4Writer::Create(folder / "x.mp4", settings);
    ASSERT_FALSE(tooSmall);
    EXPECT_NE(tooSmall.Error().find("cannot be encoded"), std::string::npos) << tooSmall.Error();
}

} // namespace
} // namespace tessel_test
