/*
 * Records from a simulated microphone in stepped time and checks the clip's samples, the recording
 * position and the refusals. Each test installs a phone profile first, because that decides
 * whether a microphone exists and whether it yields a tone or a file. Start then returns the clip,
 * stepping the engine fills it, and the samples are compared with the same tone or ramp computed
 * here. An empty device name stands for the phone's one microphone.
 */
#include "AudioFixture.h"

#include <numbers>

#include "../catalog/CatalogTestSupport.h"
#include "platform/audio/Microphone.h"
#include "support/TestPhone.h"

namespace {

using audio::Microphone;

// A phone whose simulated microphone is described by _microphone.
class MicrophoneTest : public tessel_test::EngineTest {
protected:
    // The capability flag is set apart from the microphone's facts, so a phone can describe a
    // microphone and still have none. The inner call needs its namespace because this method hides
    // the free function of the same name.
    void InstallPhone(device::MicrophoneFacts _microphone, bool _hasMicrophone = true) {
        device::DeviceProfile profile;
        profile.Audio.Microphone = std::move(_microphone);
        profile.Capabilities["microphone"] = _hasMicrophone;
        tessel_test::InstallPhone(phone, engine, profile, dir / "root");
    }
    // Runs before the members are destroyed, so the current device is cleared while the phone
    // still exists.
    ~MicrophoneTest() override { device::Device::SetCurrent(nullptr); }

    static device::MicrophoneFacts Tone(double _frequency) {
        device::MicrophoneFacts facts;
        facts.ToneFrequency = _frequency;
        facts.ToneAmplitude = 0.5f;
        return facts;
    }
    // The factor 0.5 must match the amplitude in Tone. _n counts samples from the start of the
    // recording, where the tone has phase zero.
    static float ToneAt(double _frequency, int _rate, long _n) {
        return 0.5f * float(std::sin(2.0 * std::numbers::pi * _frequency * double(_n) / _rate));
    }

    // Declared before the phone so that it is destroyed after it: the phone's root lies in this
    // folder.
    tessel_test::TempDir dir;
    std::unique_ptr<device::Device> phone;
};

TEST_F(MicrophoneTest, ThreeAndAHalfSecondsOfSteppedTimeRecordTheProfilesTone) {
    InstallPhone(Tone(440));
    EXPECT_EQ(Microphone::Devices(), std::vector<std::string>{"Simulated Microphone"});
    auto clip = Microphone::Start("", false, 10, 44100);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Samples(), 441000);
    EXPECT_EQ(clip->Channels(), 1);
    engine.StepSeconds(3.5);
    EXPECT_TRUE(Microphone::IsRecording(""));
    // 3.5 s * 44100 = 154350 samples, asked for by name this time to show that it means the same
    // device as the empty string.
    EXPECT_EQ(Microphone::GetPosition("Simulated Microphone"), 154350);
    Microphone::End("");
    EXPECT_FALSE(Microphone::IsRecording(""));

    std::vector<float> samples(3 * 44100);
    ASSERT_TRUE(clip->GetData(samples, 0));
    for (long n : {0L, 1L, 100L, 44100L, 3L * 44100 - 1})
        EXPECT_NEAR(samples[std::size_t(n)], ToneAt(440, 44100, n), 1e-5) << "sample " << n;
    std::vector<float> after(10);
    clip->GetData(after, 154350);
    EXPECT_EQ(after, std::vector<float>(10, 0.f));  // nothing recorded after End
}

// 440.25 Hz: one second of it ends a quarter cycle off, so a wrap shows in the first sample.
TEST_F(MicrophoneTest, ALoopingRecordingWrapsAndOneWithoutLoopStopsAtTheClipsEnd) {
    InstallPhone(Tone(440.25));
    auto looping = Microphone::Start("", true, 1, 8000);
    engine.StepSeconds(1.5);
    EXPECT_TRUE(Microphone::IsRecording(""));
    // 1.5 s at 8000 Hz is 12000 samples, and 12000 - 8000 leaves the position at 4000 in the
    // second lap.
    EXPECT_EQ(Microphone::GetPosition(""), 4000);
    std::vector<float> first(1);
    looping->GetData(first, 0);
    // Sample 8000 of the tone is 440.25 cycles in, so it is 0.5 at the peak, where the first lap
    // had written 0.
    EXPECT_NEAR(first[0], ToneAt(440.25, 8000, 8000), 1e-5);  // the second lap overwrote the start
    Microphone::End("");

    auto once = Microphone::Start("", false, 1, 8000);
    engine.StepSeconds(1.5);
    EXPECT_FALSE(Microphone::IsRecording(""));
    // A finished recording reports the clip's full length and does not go back to 0.
    EXPECT_EQ(Microphone::GetPosition(""), 8000);
    std::vector<float> all(8000);
    once->GetData(all, 0);
    EXPECT_NEAR(all[0], ToneAt(440.25, 8000, 0), 1e-5);      // nothing written past the end
    EXPECT_NEAR(all[7999], ToneAt(440.25, 8000, 7999), 1e-5);
}

TEST_F(MicrophoneTest, AFileSourceRecordsTheFileOverAndOver) {
    std::vector<float> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[i] = float(i) / 100.f;
    tessel_test::WriteBytes(dir / "voice.wav", tessel_test::MakeWav(1, 8000, 32, true, ramp));
    device::MicrophoneFacts facts;
    facts.Source = "file";
    facts.File = (dir / "voice.wav").string();
    InstallPhone(facts);
    auto clip = Microphone::Start("", false, 1, 8000);
    engine.StepSeconds(0.1);  // 800 samples: eight times the file
    std::vector<float> samples(800);
    ASSERT_TRUE(clip->GetData(samples, 0));
    // 99 and 100 straddle the point where the file starts again, and 799 is the last sample of the
    // eighth pass.
    for (int n : {0, 42, 99, 100, 142, 799}) EXPECT_NEAR(samples[n], ramp[n % 100], 1e-6) << "sample " << n;
}

TEST_F(MicrophoneTest, AMissingFileIsLoggedAndRecordsNothing) {
    device::MicrophoneFacts facts;
    facts.Source = "file";
    facts.File = (dir / "missing.wav").string();
    InstallPhone(facts);
    // An unreadable source gives a null clip and a log entry, whereas bad arguments throw.
    EXPECT_EQ(Microphone::Start("", false, 1, 8000), nullptr);
    EXPECT_FALSE(Microphone::IsRecording(""));
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "Microphone 'Simulated Microphone' cannot record: "));
}

TEST_F(MicrophoneTest, APhoneWithoutAMicrophoneListsNoneAndRefusesToStart) {
    InstallPhone(Tone(440), false);
    EXPECT_TRUE(Microphone::Devices().empty());
    EXPECT_FALSE(Microphone::IsRecording(""));
    EXPECT_THROW(Microphone::Start("", false, 1, 44100), engine::PreconditionError);
}

TEST_F(MicrophoneTest, BadArgumentsAreRefused) {
    InstallPhone(Tone(440));
    EXPECT_THROW(Microphone::Start("Built-in Mic", false, 1, 44100), engine::PreconditionError);
    EXPECT_THROW(Microphone::Start("", false, 0, 44100), engine::PreconditionError);
    EXPECT_THROW(Microphone::Start("", false, 1, 0), engine::PreconditionError);
    // More samples than an int counts: refused, not wrapped (97,400 s would wrap to an 8 s clip).
    EXPECT_THROW(Microphone::Start("", false, 48700, 44100), engine::PreconditionError);
    // 48700 * 44100 is 2147670000, just above the int maximum, and would wrap to a negative count.
    // 97400 * 44100 would wrap to 372704, a plausible positive length, so a check of the sign
    // after multiplying would miss it.
    EXPECT_THROW(Microphone::Start("", false, 97400, 44100), engine::PreconditionError);
    EXPECT_FALSE(Microphone::IsRecording(""));
}

} // namespace
