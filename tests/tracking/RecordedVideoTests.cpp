// A recording stands in for the camera: the living room is filmed along a path with the
// poster in view and written as MP4; then, with no world loaded, the video is the camera and
// the poster found in its pixels starts its experience through the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/engine/Log.h"
#include "platform/media/Mp4Writer.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/Texture.h"
#include "platform/xr/FeedCameraSource.h"
#include "platform/xr/XRSimulation.h"
#include "runtime/support/Road.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/ImageRecognizeLocal.h"

namespace tessel_test {
namespace {

using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
namespace fs = std::filesystem;

constexpr int VideoFrames = 45;  // 1.5 s at 30 fps

// Films the sensor's view while the phone comes from 1.1 m to 0.7 m in front of the poster,
// drifting sideways; false with the reason when the file was not written.
testing::AssertionResult FilmThePoster(Road& _road, const fs::path& _file) {
    xr::XRSimulation& simulation = xr::XRSimulation::Current();
    const xr::WorldPicture* poster = simulation.GetWorld().FindPicture("poster");
    if (!poster) return testing::AssertionFailure() << "no poster in the world";
    render::RenderTarget& target = simulation.GetSensorTarget();
    media::MediaRecorderSettings settings;
    settings.Width = target.Width();
    settings.Height = target.Height();
    auto writer = media::Mp4Writer::Create(_file, settings);
    if (!writer) return testing::AssertionFailure() << writer.Error();
    simulation.AcquireSensor();
    const glm::vec3 normal = poster->Pose.Rotation * glm::vec3(0.f, 1.f, 0.f);
    const glm::vec3 side = poster->Pose.Rotation * glm::vec3(1.f, 0.f, 0.f);
    auto read = render::Texture::Create(target.Width(), target.Height());
    for (int i = 0; i < VideoFrames; ++i) {
        const float t = float(i) / float(VideoFrames - 1);
        _road.PointPhone(poster->Pose.Position + normal * (1.1f - 0.4f * t) + side * (0.15f * t - 0.05f),
                         poster->Pose.Position);
        _road.StepFrames(1);  // the sensor draws in the frame's Render phase
        render::RenderTarget* previous = render::RenderTarget::GetActive();
        render::RenderTarget::SetActive(&target);
        read->ReadPixels({0, 0, target.Width(), target.Height()}, 0, 0, false);
        render::RenderTarget::SetActive(previous);
        const std::vector<render::Color32> pixels = read->GetPixels32();
        writer.Value()->CommitFrame({reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4}, i / 30.0);
        // The writer drops frames it has no buffer for: let it keep up.
        for (int wait = 0; wait < 2000 && writer.Value()->Stats().FramesEncoded < uint64_t(i + 1); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (writer.Value()->Stats().FramesDropped) return testing::AssertionFailure() << "frames were dropped";
    simulation.ReleaseSensor();
    std::optional<engine::Result<std::string>> written;
    writer.Value()->FinishWriting([&](const engine::Result<std::string>& _path) { written = _path; });
    if (!_road.StepUntil([&] { return written.has_value(); })) return testing::AssertionFailure() << "never finished";
    if (!*written) return testing::AssertionFailure() << written->Error();
    return testing::AssertionSuccess();
}

class RecordedVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new RoadServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(video, ignored);
    }
    static inline RoadServer* server = nullptr;
    fs::path video = fs::temp_directory_path() / ("tessel-recorded-poster-" + std::to_string(::getpid()) + ".mp4");
    engine::LogCapture log;
};

TEST_F(RecordedVideoTest, PosterInARecordingStartsItsExperience) {
    if (auto gpu = render::GraphicsDevice::CheckAvailable(); !gpu) GTEST_SKIP() << gpu.Error();
    {
        Road filming(*server);
        ASSERT_TRUE(FilmThePoster(filming, video));
    }

    Road::Options options;
    options.SignIn = true;
    Road road(*server, options);
    xr::XRSimulation& simulation = xr::XRSimulation::Current();
    // As the viewer's --camera does: no world, the recording is the camera.
    simulation.LoadWorld(xr::SimulatedWorld{});
    auto source = xr::FeedCameraSource::Open(simulation, video);
    ASSERT_TRUE(source) << source.Error();
    const xr::FeedCameraSource& feed = *source.Value();
    simulation.SetCameraSource(std::move(source).Value());

    EntryTrace trace(road.Entry());
    road.Entry().StartLocalImageRecognize();
    ASSERT_TRUE(road.StepUntil([&] { return trace.Has("loaded") || trace.Lines.size() > 5; }, 30.0))
        << ::testing::PrintToString(trace.Lines);
    // poster -> project 2, "dino" (seed), as when the phone looks at the simulated poster.
    EXPECT_EQ(trace.Lines,
              (std::vector<std::string>{"library true", "library false", "recognized 2", "loading", "loaded"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, server->CatalogUrl("dino") + " | dino"));
    EXPECT_GT(feed.FramesShown(), 0);
    EXPECT_TRUE(simulation.GetWorld().Pictures.empty()) << "nothing but the video's pixels showed the poster";
}

} // namespace
} // namespace tessel_test
