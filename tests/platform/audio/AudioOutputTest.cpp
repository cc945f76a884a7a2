#include "AudioFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/MicrophoneService.h"
#include "platform/audio/SilentOutputDevice.h"

namespace {

TEST(SilentOutputDevice, PullsTheMixAtRealTime) {
    audio::SilentOutputDevice device;
    std::atomic<std::uint64_t> frames{0};
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.Start(48000, 2, [&](float*, std::size_t _frames) { frames += _frames; }, error));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t pulled = frames.load();
    device.Stop();
    // Within 10 ms of pulling (one wake-up) plus a loaded machine's scheduling slack.
    EXPECT_NEAR(double(pulled), elapsed * 48000.0, 0.06 * 48000.0) << "after " << elapsed << " s";
    const std::uint64_t stopped = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(frames.load(), stopped);  // nothing after Stop
}

// A real-time run without a sound server plays into the silent device, and the mix flows.
TEST(AudioSystemOutput, RealTimeRunsFallBackToTheSilentDeviceWhenNoServerAnswers) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tessel-test-pulse", 1);
    engine::LogCapture log;
    engine::Engine::Settings settings;
    settings.Timing.Mode = engine::ClockMode::RealTime;
    engine::Engine engine(settings);
    audio::AudioSystem& system = audio::AudioSystem::Current();
    EXPECT_EQ(system.OutputDeviceName(), "silent");
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Info, "Audio output 'pulseaudio' unavailable: "));
    tessel_test::MixRecording mix;
    const std::uint64_t tap = system.AddMixTap(mix.Tap());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(mix.Frames(), 0u);
    // Removed from the main thread while the device thread mixes: no call after it returns.
    system.RemoveMixTap(tap);
    const std::size_t heard = mix.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(mix.Frames(), heard);
    EXPECT_EQ(audio::MicrophoneService::Current().BackendName(), "simulated");
    EXPECT_THROW(system.Configure({48000, audio::SpeakerMode::Stereo, "speakers"}), engine::PreconditionError);
    ::unsetenv("PULSE_SERVER");
}

} // namespace
