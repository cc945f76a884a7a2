// The viewer's boot as the program assembles it, in a stepped engine: a recording made while it
// lives hears the output mix, and its stop ends the default microphone's capture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/MainSceneBoot.h"
#include "capture/MediaProbe.h"
#include "capture/RecordingManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/Microphone.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/Engine.h"
#include "platform/render/GraphicsDevice.h"

namespace {

using RecordCapture::Runtime::RecordingManager;

TEST(MainSceneBootTest, ARecordingHearsTheOutputMixAndItsStopEndsTheMicrophone) {
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
    // Declared before the engine, so it is destroyed after it, and outside the inner block, so it
    // still exists when the recording is probed.
    tessel_test::TempDir dir;
    engine::Engine engine;
    app::ViewerOptions options;
    options.DataRoot = dir / "phone";
    std::string path;
    {
        auto boot = app::MainSceneBoot::Boot(engine, options, app::SettledStepper(engine, 3000));
        ASSERT_TRUE(boot.Ok()) << boot.Error();
        engine::SceneObject* speaker = engine::SceneObject::Create("Speaker");
        speaker->AddComponent<audio::AudioListener>();
        constexpr int Rate = 48000;
        auto clip = audio::AudioClip::Create("tone", Rate, 1, Rate);
        std::vector<float> tone(Rate);
        // 660 whole cycles fill the one-second clip, so the loop joins without a jump. A sine of
        // amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, which is roughly -9 dB of full
        // scale.
        for (int i = 0; i < Rate; ++i) tone[size_t(i)] = 0.5f * float(std::sin(2.0 * M_PI * 660.0 * i / Rate));
        clip->SetData(tone, 0);
        auto* source = speaker->AddComponent<audio::AudioSource>();
        source->Loop = true;
        source->SetClip(clip);
        source->Play();
        // The test starts the capture itself, so the check after the stop has a running microphone
        // to find ended.
        ASSERT_TRUE(audio::Microphone::Start("", true, 10, 44100));

        RecordingManager& recording = RecordingManager::GetRecording();
        recording.StartRecording();
        ASSERT_TRUE(recording.IsRecording());
        engine.StepSeconds(1.0);
        recording.StopRecording([&](const std::string& _path) { path = _path; });
        // Finishing takes further frames, and the callback sets path. The loop is bounded so that
        // a recording that does not finish fails the assertion below instead of hanging the test.
        for (int frame = 0; frame < 3000 && recording.IsFinishing(); ++frame) engine.Step();
        ASSERT_FALSE(path.empty()) << "the recording never finished";
        EXPECT_FALSE(audio::Microphone::IsRecording("")) << "the stop left the microphone recording";
    }
    const nlohmann::json probe = tessel_test::Probe(path);
    const nlohmann::json* sound = tessel_test::StreamOf(probe, "audio");
    ASSERT_TRUE(sound) << "no sound track: " << probe.dump();
    EXPECT_EQ(sound->value("codec_name", ""), "aac");
    // The track is the clip's tone, not silence.
    const std::string level = tessel_test::RunCommand("ffmpeg -v info -i " + tessel_test::Quoted(path) +
                                                      " -map 0:a -af volumedetect -f null - 2>&1");
    // volumedetect reports through ffmpeg's log, which goes to stderr, hence the info level and
    // the 2>&1 above.
    const auto at = level.find("mean_volume: ");
    ASSERT_NE(at, std::string::npos) << level;
    // The 13 skips "mean_volume: ", and stod stops at the unit after the number. The tone is near
    // -9 dB, so the limit leaves about 6 dB for losses in mixing and encoding, while silence reads
    // far lower.
    EXPECT_GT(std::stod(level.substr(at + 13)), -15.0) << level;
}

} // namespace
