// The video player on a 2-second, 30 fps clip made by scripts/make-video-clip, whose frame N
// is a flat grey of level 4*N: the texture tells which frame is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/audio/AudioFixture.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/VideoPlayer.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"

namespace tessel_test {
namespace {

// Made once per test program, removed when it exits.
struct ClipFile {
    std::filesystem::path Path = std::filesystem::temp_directory_path() /
                                 ("tessel-video-" + std::to_string(::getpid()) + ".mp4");
    ClipFile() {
        const std::string command = std::string("FFMPEG=") + TESSEL_FFMPEG + " " + std::getenv("TESSEL_SOURCE_DIR") +
                                    "/scripts/make-video-clip " + Path.string() + " 2 30";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    ~ClipFile() {
        std::error_code ignored;
        std::filesystem::remove(Path, ignored);
    }
};

const std::filesystem::path& Clip() {
    static const ClipFile clip;
    return clip.Path;
}

class VideoPlayerTest : public EngineTest {
protected:
    media::VideoPlayer* Player(const std::string& _url) {
        player = engine::SceneObject::Create("Screen")->AddComponent<media::VideoPlayer>();
        player->Url = _url;
        player->Prepared.Add(*player, [this](media::VideoPlayer&) { ++prepared; });
        player->LoopPointReached.Add(*player, [this](media::VideoPlayer&) { ++ends; });
        player->ErrorReceived.Add(*player, [this](media::VideoPlayer&, const std::string& _message) { errors += _message + ";"; });
        return player;
    }
    void Prepare() {
        player->Prepare();
        ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return prepared > 0 || !errors.empty(); })) << "never prepared";
        ASSERT_EQ(errors, "");
    }
    // The grey level of the texture, which is four times the index of the frame shown.
    int ShownIndex() const { return int(player->GetTexture()->GetPixel32(10, 10).r + 2) / 4; }

    media::VideoPlayer* player = nullptr;
    int prepared = 0, ends = 0;
    std::string errors;
};

TEST_F(VideoPlayerTest, PlaysToItsEndInSteppedTimeShowingTheFrameOfTheClock) {
    std::atomic<size_t> samples{0};
    Player(Clip().string())->SetAudioSink([&](std::span<const float> _s, int, int, double) { samples += _s.size(); });
    Prepare();
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(player->Width(), 64);
    EXPECT_EQ(player->Height(), 48);
    EXPECT_DOUBLE_EQ(player->GetFrameRate(), 30.0);
    EXPECT_EQ(player->GetFrameCount(), 60);
    EXPECT_TRUE(player->HasAudio());
    EXPECT_EQ(ShownIndex(), 0);

    player->Play();
    engine.StepSeconds(1.0);
    EXPECT_EQ(player->GetFrame(), 30);
    EXPECT_NEAR(ShownIndex(), 30, 1);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(ends, 0);

    engine.StepSeconds(1.5);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->GetFrame(), 59);
    EXPECT_NEAR(ShownIndex(), 59, 1);
    EXPECT_GT(samples.load(), 44100u);  // the sound reached the sink too (mono, 2 s)
}

// Without a sink of its own the clip's 440 Hz tone is in the output mix while it plays, from
// an AudioSource the player adds to its object, and a pause silences it.
TEST_F(VideoPlayerTest, WithoutASinkTheSoundPlaysIntoTheMixUntilPaused) {
    engine::SceneObject::Create("Ears")->AddComponent<audio::AudioListener>();
    MixRecording mix;
    audio::AudioSystem& system = audio::AudioSystem::Current();
    const auto tap = system.AddMixTap(mix.Tap());
    Player(Clip().string());
    Prepare();
    player->Play();
    engine.StepSeconds(1.5);
    const size_t playedTo = mix.Frames();
    player->Pause();
    engine.StepSeconds(0.3);
    system.RemoveMixTap(tap);
    ASSERT_NE(player->GetSceneObject()->GetComponent<audio::AudioSource>(), nullptr);

    ASSERT_EQ(mix.Channels, 2);
    const size_t rate = size_t(mix.SampleRate);
    ASSERT_GT(playedTo, rate * 3 / 2 - rate / 10);
    // A second of the left channel that ends before the pause.
    int crossings = 0;
    double power = 0.0;
    for (size_t i = playedTo - rate - rate / 10; i < playedTo - rate / 10; ++i) {
        crossings += (mix.At(i - 1, 0) < 0.f) != (mix.At(i, 0) < 0.f);
        power += double(mix.At(i, 0)) * mix.At(i, 0);
    }
    EXPECT_NEAR(crossings / 2.0, 440.0, 5.0) << "the clip's tone";
    EXPECT_GT(std::sqrt(power / double(rate)), 0.05) << "heard at its level";
    // Paused: silence once the block that was mixing is out.
    float loudest = 0.f;
    for (size_t i = playedTo + rate / 10; i < mix.Frames(); ++i) loudest = std::max(loudest, std::abs(mix.At(i, 0)));
    EXPECT_EQ(loudest, 0.f);
}

// Ten channels are more than an audio stream takes: without a sink of the caller's the sound
// is left out (said once) and the picture plays on.
TEST_F(VideoPlayerTest, ASoundOfMoreChannelsThanTheMixTakesIsDroppedAndThePicturePlays) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("tessel-video-ten-channels-" + std::to_string(::getpid()) + ".mkv");
    const std::string command = std::string(TESSEL_FFMPEG) +
                                " -nostdin -v error -y -f lavfi -i color=c=gray:s=64x48:r=30:d=1 -f lavfi -i "
                                "'aevalsrc=0.1*sin(2*PI*440*t)|0|0|0|0|0|0|0|0|0:s=44100:d=1' -c:v libx264 "
                                "-pix_fmt yuv420p -c:a pcm_s16le -shortest " + file.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Player(file.string());
    Prepare();
    EXPECT_TRUE(player->HasAudio());
    player->Play();
    engine.StepSeconds(0.5);
    std::filesystem::remove(file);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->GetFrame(), 15);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Warning, "VideoPlayer: the sound has 10 channels, more than 8"));
}

// A stream whose picture shrinks mid-way (64x48 dark grey, then 32x24 light grey, one H.264
// stream in a transport stream): the later frames are converted with their own layout and
// shown at the size the player opened with, every pixel of them.
TEST_F(VideoPlayerTest, APictureSizeChangeMidStreamIsScaledToTheOpenedSize) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tessel-video-resize-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ffmpeg = std::string(TESSEL_FFMPEG) + " -nostdin -v error -y ";
    const std::string part = " -c:v libx264 -pix_fmt yuv420p -bsf:v dump_extra -f mpegts ";
    ASSERT_EQ(std::system((ffmpeg + "-f lavfi -i color=c=0x404040:s=64x48:r=30:d=1" + part + (dir / "a.ts").string()).c_str()), 0);
    ASSERT_EQ(std::system((ffmpeg + "-f lavfi -i color=c=0xC8C8C8:s=32x24:r=30:d=1" + part + (dir / "b.ts").string()).c_str()), 0);
    std::ofstream(dir / "list.txt") << "file 'a.ts'\nfile 'b.ts'\n";
    ASSERT_EQ(std::system((ffmpeg + "-f concat -safe 0 -i " + (dir / "list.txt").string() + " -c copy " +
                           (dir / "both.ts").string()).c_str()), 0);
    Player((dir / "both.ts").string());
    Prepare();
    EXPECT_EQ(player->Width(), 64);
    EXPECT_EQ(player->Height(), 48);
    player->Play();
    engine.StepSeconds(0.5);
    EXPECT_NEAR(player->GetTexture()->GetPixel32(10, 10).r, 0x40, 6);
    engine.StepSeconds(1.0);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(errors, "");
    const render::Texture& shown = *player->GetTexture();
    ASSERT_EQ(shown.Width(), 64);
    int off = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) off += std::abs(int(shown.GetPixel32(x, y).r) - 0xC8) > 8;
    EXPECT_EQ(off, 0) << "pixels of the smaller picture not light grey";
}

TEST_F(VideoPlayerTest, PauseHoldsTheFrameAndEachStepMovesExactlyOne) {
    Player(Clip().string());
    Prepare();
    player->Play();
    engine.StepSeconds(0.5);
    ASSERT_EQ(player->GetFrame(), 15);
    player->Pause();
    engine.StepSeconds(0.5);
    EXPECT_EQ(player->GetFrame(), 15);
    for (int expected : {16, 17, 18}) {
        player->StepForward();
        EXPECT_EQ(player->GetFrame(), expected);
        EXPECT_NEAR(ShownIndex(), expected, 1);
    }
    // Playing on continues from the stepped frame.
    player->Play();
    engine.StepSeconds(0.1);
    EXPECT_EQ(player->GetFrame(), 21);
}

TEST_F(VideoPlayerTest, ALoopingPlayerStartsOverAndStopGoesBackToTheFirstFrame) {
    Player(Clip().string())->IsLooping = true;
    Prepare();
    player->Play();
    engine.StepSeconds(2.5);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->GetFrame(), 15);
    EXPECT_NEAR(ShownIndex(), 15, 1);

    player->Stop();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->GetFrame(), 0);
    EXPECT_EQ(ShownIndex(), 0);
    engine.StepSeconds(0.2);
    EXPECT_EQ(player->GetFrame(), 0);
}

TEST_F(VideoPlayerTest, AnAddressThatFailsGivesAnErrorEventNotAHang) {
    const std::string missing = (std::filesystem::temp_directory_path() / "tessel-no-such-video.mp4").string();
    for (const std::string& url : {missing, std::string("https://127.0.0.1:1/clip.mp4"), std::string("ftp://127.0.0.1/clip.mp4"),
                                   std::string("")}) {
        SCOPED_TRACE(url);
        errors.clear();
        Player(url)->Play();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(StepUntilInRealTime(engine, [&] { return !errors.empty(); }, 5.0));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_FALSE(player->IsPrepared());
        EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "VideoPlayer: "));
        engine::DestroyImmediate(player->GetSceneObject());
    }
}

} // namespace
} // namespace tessel_test
