/*
 * Runs sources through the audio engine in stepped time and compares the recorded mix with values
 * worked out by hand. A typical test attaches the recorder, starts its sources and steps the
 * engine; the recorder appends what each step mixed, so at 48 kHz frame 800 of the recording is
 * the first frame of the second step. The recorder must be attached before the steps it is to
 * hear, since frame numbers count from there. The disabled-source test checks the log instead of
 * the mix.
 */
#include "AudioFixture.h"

#include "platform/audio/AudioStream.h"

namespace {

using tessel_test::AudioTest;
using tessel_test::ConstantClip;

constexpr std::size_t kFramesPerStep = 800;  // 48 kHz at 60 steps a second

TEST_F(AudioTest, TwoSourcesMixWithTheirVolumesAndTheLoopingOneKeepsPlaying) {
    AddListener();
    RecordMix();
    auto* looping = AddSource(ConstantClip(400, 1, 48000, {0.5f}), 0.5f, true);      // mono: both speakers
    auto* once = AddSource(ConstantClip(1200, 2, 48000, {0.2f, -0.2f}), 1.f, false);
    looping->Play();
    once->Play();
    engine.StepFrames(3);

    ASSERT_EQ(mix.Frames(), 3 * kFramesPerStep);
    // The loop gives 0.5 * 0.5 = 0.25 to both channels and the stereo clip adds 0.2 and -0.2,
    // hence 0.45 and 0.05. Frames 399 and 400 straddle the first loop seam, and 1199 is the last
    // frame of the 1200-frame clip.
    for (std::size_t f : {std::size_t(0), std::size_t(399), std::size_t(400), std::size_t(1199)}) {
        EXPECT_NEAR(mix.At(f, 0), 0.45f, 1e-6) << "frame " << f;
        EXPECT_NEAR(mix.At(f, 1), 0.05f, 1e-6) << "frame " << f;
    }
    for (std::size_t f : {std::size_t(1200), std::size_t(2399)}) {  // the short clip ended; the loop goes on
        EXPECT_NEAR(mix.At(f, 0), 0.25f, 1e-6) << "frame " << f;
        EXPECT_NEAR(mix.At(f, 1), 0.25f, 1e-6) << "frame " << f;
    }
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_TRUE(looping->IsPlaying());

    looping->Volume = 1.f;  // taken up in the next frame
    engine.Step();
    EXPECT_NEAR(mix.At(3 * kFramesPerStep, 0), 0.5f, 1e-6);
}

TEST_F(AudioTest, StopSilencesAndTheNextPlayStartsOver) {
    AddListener();
    RecordMix();
    // The ramp lasts 4800 frames, six steps, so it cannot have run out by itself when the silence
    // is checked.
    auto clip = audio::AudioClip::Create("ramp", 4800, 1, 48000);
    std::vector<float> ramp(4800);
    for (int i = 0; i < 4800; ++i) ramp[i] = float(i) / 4800.f;
    clip->SetData(ramp, 0);
    auto* source = AddSource(clip);
    source->Play();
    engine.Step();
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    engine.Step();
    for (std::size_t f = kFramesPerStep; f < 2 * kFramesPerStep; ++f) ASSERT_EQ(mix.At(f, 0), 0.f) << "frame " << f;
    source->Play();
    engine.Step();
    EXPECT_EQ(mix.At(2 * kFramesPerStep, 0), 0.f);
    // The ramp starts at zero, just like silence, so this sample decides: a restart gives 10/4800,
    // about 0.002, while resuming after 800 frames would give 810/4800, about 0.169.
    EXPECT_NEAR(mix.At(2 * kFramesPerStep + 10, 0), ramp[10], 1e-6);
}

TEST_F(AudioTest, WithoutAnActiveListenerTheMixIsSilentButSourcesAdvance) {
    RecordMix();
    // Exactly two steps long: the first passes unheard, and the second ends the clip.
    auto* source = AddSource(ConstantClip(1600, 1, 48000, {0.5f}));
    source->Play();
    engine.Step();
    ASSERT_EQ(mix.Frames(), kFramesPerStep);  // the device still pulls
    for (std::size_t f = 0; f < kFramesPerStep; ++f) ASSERT_EQ(mix.At(f, 0), 0.f);

    auto* listener = AddListener();
    engine.Step();
    EXPECT_NEAR(mix.At(kFramesPerStep, 0), 0.5f, 1e-6);  // the clip's second half
    EXPECT_FALSE(source->IsPlaying());

    listener->SetEnabled(false);
    // Started afresh, so the silence below comes from the disabled listener and not from a
    // finished clip.
    source->Play();
    engine.Step();
    EXPECT_EQ(mix.At(2 * kFramesPerStep, 0), 0.f);
}

TEST_F(AudioTest, TapBlocksFollowTheSteppedClockAndStopAfterRemoval) {
    const std::uint64_t id = system.AddMixTap(mix.Tap());
    engine.StepSeconds(0.5);
    EXPECT_EQ(mix.SampleRate, 48000);
    EXPECT_EQ(mix.Channels, 2);
    EXPECT_EQ(mix.Frames(), 24000u);
    // Summing the frames of the earlier blocks must give each block's time, so a gap or an overlap
    // between blocks shows up here.
    std::size_t before = 0;
    for (const auto& block : mix.Blocks) {
        EXPECT_DOUBLE_EQ(block.Time, double(before) / 48000.0);
        before += block.Frames;
    }
    system.RemoveMixTap(id);
    engine.StepFrames(5);
    EXPECT_EQ(mix.Frames(), 24000u);
}

TEST_F(AudioTest, ClipsAreResampledToAMonoOutput) {
    system.Configure({22050, audio::SpeakerMode::Mono, ""});
    EXPECT_EQ(system.OutputSampleRate(), 22050);
    EXPECT_EQ(system.OutputChannels(), 1);
    AddListener();
    RecordMix();
    // One second of stereo at 44.1 kHz lasts 22050 frames of the output.
    auto* source = AddSource(ConstantClip(44100, 2, 44100, {0.6f, 0.2f}));
    source->Play();
    engine.StepSeconds(1.5);
    // 22050 / 60 is 367.5 frames a step, not a whole number, so the total gets a lower bound just
    // under 1.5 * 22050 = 33075.
    ASSERT_GE(mix.Frames(), 33000u);
    EXPECT_NEAR(mix.At(100, 0), 0.4f, 1e-6);     // the speakers averaged
    EXPECT_NEAR(mix.At(21000, 0), 0.4f, 1e-6);   // still inside the first second
    EXPECT_EQ(mix.At(22060, 0), 0.f);            // over after 22050 output frames
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioTest, AStreamSourcePlaysWhatItsProducerPushedThenWaits) {
    AddListener();
    RecordMix();
    auto stream = std::make_shared<audio::AudioStream>(1, 48000);
    const std::vector<float> pushed(1000, 0.3f);
    stream->Push(pushed.data(), pushed.size());
    auto* source = AddSource(nullptr);
    source->SetStream(stream);
    source->Play();
    engine.StepFrames(2);
    EXPECT_NEAR(mix.At(0, 1), 0.3f, 1e-6);
    EXPECT_NEAR(mix.At(999, 0), 0.3f, 1e-6);
    // Two steps ask for 1600 frames and 1000 were pushed, so silence fills the last 600 while the
    // source stays in its playing state.
    EXPECT_EQ(mix.At(1000, 0), 0.f);
    EXPECT_EQ(stream->QueuedFrames(), 0u);
    stream->Push(pushed.data(), 10);  // more arrives: heard in the next block
    engine.Step();
    EXPECT_NEAR(mix.At(2 * kFramesPerStep, 0), 0.3f, 1e-6);
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioTest, ADisabledSourceDoesNotPlay) {
    AddListener();
    auto* source = AddSource(ConstantClip(100, 1, 48000, {1.f}));
    source->SetEnabled(false);
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Can not play a disabled audio source"));
}

} // namespace
