// Recordings of the capture world with a playing clip, checked with ffprobe and by decoding
// their first frame; the frame source's two read-back paths and a read-back that completes
// after the recording stopped.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "CaptureScene.h"
#include "MediaProbe.h"
#include "ToneFeed.h"
#include "capture/CameraInputWithWatermark.h"
#include "capture/MixerAudioFeed.h"
#include "capture/RecordingManager.h"
#include "platform/audio/AudioFixture.h"
#include "platform/engine/Scene.h"

namespace tessel_test {
namespace {

using RecordCapture::Runtime::CameraInputWithWatermark;
using RecordCapture::Runtime::RecordingClock;
using RecordCapture::Runtime::RecordingManager;

// The step length fixes the drawing rate: the tests below expect "30/1" from ffprobe and
// timestamps 1/30 s apart.
engine::Engine::Settings ThirtyFramesASecond() {
    engine::Engine::Settings settings;
    settings.Timing.StepSeconds = 1.0 / 30.0;
    return settings;
}

// The bool is the phone's asyncReadback capability. The mixer test uses this fixture through
// TEST_F, so it has no parameter and must not call GetParam.
class RecordingTest : public CaptureScene, public ::testing::WithParamInterface<bool> {
protected:
    RecordingTest() : CaptureScene(ThirtyFramesASecond()) {}
    void TearDown() override {
        // The recording manager is shared between tests while the tone feed belongs to this
        // fixture, so the feed is detached before the fixture goes away.
        RecordingManager::GetRecording().SetAudioFeed(nullptr);
        CaptureScene::TearDown();
    }
    // Steps with the sound keeping pace until _done says stop or _limit seconds of wall time.
    // A stepped engine outruns real time, so each frame also waits until the encoder holds at
    // most two frames, as it would on a device drawing 30 frames a second.
    void StepUntil(const std::function<bool()>& _done, double _limit = 60) {
        const auto start = std::chrono::steady_clock::now();
        const auto inTime = [&] { return std::chrono::steady_clock::now() - start < std::chrono::duration<double>(_limit); };
        // The condition is checked before each step, so one that already holds draws no frame.
        // Running out of time returns quietly; the caller's assertions have to notice it.
        while (!_done() && inTime()) {
            engine.Step();
            tone.Publish(engine.GetClock().UnscaledTime());
            tone.WaitCaughtUp();
            for (;;) {
                const media::MediaRecorderStats s = RecordingManager::GetRecording().LastStats();
                // Frames committed but not yet encoded, coalesced or dropped are still waiting.
                // With 10 committed and 7 encoded, 10 <= 9 fails and the loop sleeps; once 8 are
                // encoded it goes on. The time limit is tested here too, so a stuck encoder cannot
                // hang the test.
                if (s.FramesCommitted <= s.FramesEncoded + s.FramesCoalesced + s.FramesDropped + 2 || !inTime()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    ToneFeed tone;
};

TEST_P(RecordingTest, AThreeSecondRecordingHasH264AtTheScreenSizeAacAndTheWatermark) {
    // Replaces the phone from SetUp, which has async read-back, with one that follows the
    // parameter.
    MakePhone(true, GetParam());
    BuildWorld();
    auto mark = MakeWatermark();
    WatermarkManager::SetWatermark(*mark);  // set before, by a picture call
    RecordingManager& recording = RecordingManager::GetRecording();
    recording.SetAudioFeed(&tone);
    engine.Step();

    recording.StartRecording();
    ASSERT_TRUE(recording.IsRecording());
    const double started = engine.GetClock().UnscaledTime();
    // Three seconds are 90 steps of 1/30, whose sum can land a hair under 3.0. The 1e-9 keeps that
    // rounding from adding a 91st frame.
    StepUntil([&] { return engine.GetClock().UnscaledTime() - started >= 3.0 - 1e-9; });
    std::vector<std::string> paths;
    std::vector<std::string> events;
    // Both callbacks write to one list, so their order can be checked: the path must be delivered
    // before the microphone is stopped.
    recording.StopMicrophone = [&] { events.push_back("microphone stopped"); };
    recording.StopRecording([&](const std::string& _path) {
        paths.push_back(_path);
        events.push_back("path");
    });
    EXPECT_FALSE(recording.IsRecording());
    // Stopping ends IsRecording at once, but the file is completed later. The engine has to keep
    // stepping until IsFinishing clears, and only then is the path expected.
    StepUntil([&] { return !recording.IsFinishing(); });
    // Three more frames give a second path callback a chance to arrive, which the size check would
    // catch.
    engine.StepFrames(3);
    // The hook captures the local event list by reference, so it is cleared before an ASSERT can
    // leave the function.
    recording.StopMicrophone = nullptr;
    ASSERT_EQ(paths.size(), 1u) << "exactly one path";
    EXPECT_EQ(events, (std::vector<std::string>{"path", "microphone stopped"}));
    const std::string& path = paths.front();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), phone->GetDataRoot().PersistentDataPath() / "Recordings");
    // StepUntil's pacing is what makes zero a fair demand: without it the stepped engine would
    // outrun the encoder.
    EXPECT_EQ(recording.LastStats().FramesDropped, 0u);

    const nlohmann::json probe = Probe(path);
    const nlohmann::json* video = StreamOf(probe, "video");
    const nlohmann::json* audio = StreamOf(probe, "audio");
    ASSERT_TRUE(video && audio) << probe.dump();
    EXPECT_EQ(video->value("codec_name", ""), "h264");
    EXPECT_EQ(video->value("width", 0), ScreenWidth);
    EXPECT_EQ(video->value("height", 0), ScreenHeight);
    EXPECT_EQ(video->value("r_frame_rate", ""), "30/1");
    // Durations get some slack: 0.15 s is four and a half frames.
    EXPECT_NEAR(std::stod(video->value("duration", "0")), 3.0, 0.15);
    EXPECT_EQ(audio->value("codec_name", ""), "aac");
    EXPECT_EQ(audio->value("sample_rate", ""), std::to_string(ToneFeed::Rate));
    EXPECT_EQ(audio->value("channels", 0), ToneFeed::ChannelCount);
    EXPECT_NEAR(std::stod(audio->value("duration", "0")), 3.0, 0.2);

    const std::vector<uint8_t> frame = FirstFrameRgba(path);
    // 360 x 640 x 4 = 921600 bytes, exactly one frame; the pixel lookups below index into it
    // unchecked.
    ASSERT_EQ(frame.size(), size_t(ScreenWidth) * ScreenHeight * 4);
    auto pixel = [&](int _x, int _y) {  // bottom-up coordinates on ffmpeg's top-down rows
        const size_t at = (size_t(ScreenHeight - 1 - _y) * ScreenWidth + size_t(_x)) * 4;
        return render::Color32{frame[at], frame[at + 1], frame[at + 2], 255};
    };
    // 360 - 24 - 20 = 316, so the mark covers columns 316..339 and rows 20..35. Column 321 lies in
    // its green half, 334 in its magenta half and 308 beside it; row 28 is mid-height. The
    // tolerances are wide because H.264 is lossy and smears colour across edges.
    const int left = ScreenWidth - MarkWidth - 20;
    EXPECT_TRUE(Close(pixel(left + 5, 28), {0, 255, 0, 255}, 40)) << "green half: " << pixel(left + 5, 28);
    EXPECT_TRUE(Close(pixel(left + 18, 28), {255, 0, 255, 255}, 40)) << "magenta half: " << pixel(left + 18, 28);
    // The background's blue of 0.3 is 76.5 out of 255, hence 77.
    EXPECT_TRUE(Close(pixel(left - 8, 28), {0, 0, 77, 255}, 20)) << "background beside it: " << pixel(left - 8, 28);
    // Row 450 is the middle of the panel, which would be white here if the interface were
    // recorded.
    EXPECT_TRUE(Close(pixel(10, (PanelBottom + PanelTop) / 2), {0, 0, 77, 255}, 20)) << "no interface in recordings";
    const render::Color32 cube = pixel(ScreenWidth / 2, ScreenHeight / 2);
    EXPECT_GT(cube.r, cube.b + 30) << "the content: " << cube;
}

// Runs the parameterised test once per read-back path, with a readable name for each.
INSTANTIATE_TEST_SUITE_P(ReadbackPaths, RecordingTest, ::testing::Values(true, false),
                         [](const auto& _info) { return _info.param ? "AsyncReadback" : "SameFrameReadback"; });

// The sound track through the engine's own mixer: a playing source's clip (a WAV made here,
// 660 Hz so it cannot be the tone feed's 440) heard by the listener, stepped with the frames.
TEST_F(RecordingTest, ARecordingOfTheMixHasThePlayingClipsTone) {
    MakePhone(true, true);
    BuildWorld();
    camera->GetSceneObject()->AddComponent<audio::AudioListener>();
    constexpr int Rate = 48000;
    constexpr double Hz = 660.0;
    // This vector hides the fixture's tone feed of the same name. StepUntil still publishes to
    // that feed, but the recording listens to the mixer instead. One second holds 660 whole
    // cycles, so the loop joins without a click.
    std::vector<float> tone(Rate);  // one second, looped
    for (int i = 0; i < Rate; ++i) tone[size_t(i)] = 0.5f * float(std::sin(2.0 * M_PI * Hz * i / Rate));
    auto clip = audio::AudioClip::Decode("tone.wav", MakeWav(1, Rate, 16, false, tone));
    ASSERT_TRUE(clip.Ok()) << clip.Error();
    auto* source = engine::SceneObject::Create("Speaker")->AddComponent<audio::AudioSource>();
    source->Loop = true;
    source->SetClip(clip.Value());
    source->Play();
    RecordCapture::Runtime::MixerAudioFeed mixer(audio::AudioSystem::Current());
    RecordingManager& recording = RecordingManager::GetRecording();
    recording.SetAudioFeed(&mixer);
    engine.Step();

    recording.StartRecording();
    const double started = engine.GetClock().UnscaledTime();
    StepUntil([&] { return engine.GetClock().UnscaledTime() - started >= 2.0 - 1e-9; });
    std::vector<std::string> paths;
    recording.StopRecording([&](const std::string& _path) { paths.push_back(_path); });
    StepUntil([&] { return !recording.IsFinishing(); });
    ASSERT_EQ(paths.size(), 1u);

    const nlohmann::json probe = Probe(paths.front());
    const nlohmann::json* audio = StreamOf(probe, "audio");
    ASSERT_TRUE(audio) << probe.dump();
    EXPECT_EQ(audio->value("codec_name", ""), "aac");
    EXPECT_EQ(audio->value("sample_rate", ""), std::to_string(audio::AudioSystem::Current().OutputSampleRate()));
    EXPECT_EQ(audio->value("channels", 0), audio::AudioSystem::Current().OutputChannels());
    EXPECT_NEAR(std::stod(audio->value("duration", "0")), 2.0, 0.2);

    // The decoded left channel from 0.25 s to 1.75 s: the clip's frequency and level.
    const std::string raw = RunCommand("ffmpeg -v error -i " + Quoted(paths.front()) +
                                       " -map 0:a -af 'pan=mono|c0=c0' -f f32le -ar 48000 -");
    // One channel of 32-bit floats at 48000 a second, so sample i lies i / 48000 s into the track.
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    // 48000 x 7 / 4 = 84000 samples, the end of the measured window; a shorter track would be read
    // past its end.
    ASSERT_GE(samples.size(), size_t(Rate * 7 / 4));
    int crossings = 0;
    double power = 0.0;
    // The quarter second at the start is left out, and so is the end of the track, where starting,
    // stopping and encoding can disturb the tone. Starting at 12000 also keeps i - 1 in range.
    for (size_t i = Rate / 4; i < size_t(Rate * 7 / 4); ++i) {
        crossings += (samples[i - 1] < 0.f) != (samples[i] < 0.f);
        power += double(samples[i]) * samples[i];
    }
    // A sine crosses zero twice a cycle, so 1.5 s of 660 Hz gives about 1980 crossings, and 1980 /
    // 1.5 / 2 = 660. The 5 Hz of slack is 15 crossings.
    EXPECT_NEAR(crossings / 1.5 / 2.0, Hz, 5.0) << "the clip's frequency";
    // The root mean square of a sine is its amplitude over the square root of two: 0.5 becomes
    // about 0.354.
    EXPECT_NEAR(std::sqrt(power / (Rate * 1.5)), 0.5 / std::sqrt(2.0), 0.05) << "the clip's level";
}

// Counts what reaches a recorder.
class CountingRecorder final : public media::MediaRecorder {
public:
    // The 64 x 32 size is small on purpose: the 16-row watermark starts at row 20 and runs off the
    // top.
    int FrameWidth() const override { return 64; }
    int FrameHeight() const override { return 32; }
    void CommitFrame(std::span<const uint8_t> _rgba, double _timestamp) override {
        // A failing ASSERT returns from this method only, so a frame of the wrong size is not
        // counted either.
        ASSERT_EQ(_rgba.size(), 64u * 32u * 4u);
        Timestamps.push_back(_timestamp);
        Frames.emplace_back(_rgba.begin(), _rgba.end());
    }
    void CommitSamples(std::span<const float>, double) override {}
    void FinishWriting(FinishedCallback) override {}
    media::MediaRecorderStats Stats() const override { return {}; }
    std::vector<double> Timestamps;
    std::vector<std::vector<uint8_t>> Frames;
};

class FrameSourceTest : public CaptureScene {
protected:
    FrameSourceTest() : CaptureScene(ThirtyFramesASecond()) {}
};

TEST_F(FrameSourceTest, FramesAreCommittedLaterWithAsyncReadbackAtOnceWithoutAndNeverAfterDispose) {
    struct Case {
        bool Async;
        bool DisposeAfterFirstFrame;
        std::vector<size_t> CommitsAfterEachFrame;
    };
    // With async read-back a frame's pixels arrive during the next step, so the count trails by
    // one; without it they arrive in the same step. After a dispose the count must stay at zero
    // although a read-back is still under way.
    const std::vector<Case> cases{
        {true, false, {0, 1, 2, 3}},
        {false, false, {1, 2, 3, 4}},
        {true, true, {0, 0, 0, 0}},  // the first frame's read-back completes after the stop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Async ? "async" : "same frame") + (c.DisposeAfterFirstFrame ? ", disposed" : ""));
        // The cases share one engine, so the previous case's world is cleared before BuildWorld
        // adds another main camera and canvas.
        engine.GetScene().DestroyAll();
        MakePhone(true, c.Async);
        BuildWorld();
        auto mark = MakeWatermark();
        WatermarkManager::SetWatermark(*mark);
        // The recorder and clock are declared before the input that uses them, so they are
        // destroyed after it.
        CountingRecorder recorder;
        RecordingClock clock;
        auto input = std::make_unique<CameraInputWithWatermark>(recorder, clock, std::vector<render::Camera*>{camera});
        for (size_t frame = 0; frame < c.CommitsAfterEachFrame.size(); ++frame) {
            engine.Step();
            if (frame == 0 && c.DisposeAfterFirstFrame) input->Dispose();
            EXPECT_EQ(recorder.Frames.size(), c.CommitsAfterEachFrame[frame]) << "after frame " << frame;
        }
        // The disposed case has no frames to examine.
        if (recorder.Frames.empty()) continue;
        // Each frame carries the time it was drawn at, also when its pixels arrive a frame later.
        EXPECT_NEAR(recorder.Timestamps.back() - recorder.Timestamps.front(), double(recorder.Timestamps.size() - 1) / 30.0, 1e-9);
        // The clock stands at the last drawn frame. With async read-back the last committed frame
        // is the one before it, 1/30 s older.
        EXPECT_NEAR(clock.Timestamp() - recorder.Timestamps.back(), c.Async ? 1.0 / 30.0 : 0.0, 1e-9);
        // The frame's own watermark, clipped on the 64 x 32 frame: rows 20..31 of columns 20..43.
        const auto at = [&](int _x, int _y) { return (size_t(_y) * 64 + size_t(_x)) * 4; };
        // Pixel (21, 21) is the mark's own (1, 1), green, and (40, 30) is its (20, 10), magenta.
        // Rows are indexed from the bottom without a flip, and the values are exact because
        // nothing was compressed.
        const std::vector<uint8_t>& first = recorder.Frames[0];
        EXPECT_EQ(first[at(21, 21) + 1], 255) << "green";
        EXPECT_EQ(first[at(21, 21) + 0], 0);
        EXPECT_EQ(first[at(40, 30) + 0], 255) << "magenta";
        EXPECT_EQ(first[at(40, 30) + 1], 0);
    }
}

} // namespace
} // namespace tessel_test
