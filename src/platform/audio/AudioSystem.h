#pragma once
// audio::AudioSystem: the engine subsystem behind the scene's sound. It owns the mixer, the
// output device and the mix taps. Created on first use (AudioSystem::Current(), the first
// AudioSource or AudioListener), destroyed with the engine after the scene; destruction
// stops the device thread before anything else goes.
//
// The output format comes from the current device profile ("audio.sampleRate",
// "audio.speakerMode"; 48000 Hz stereo without one) unless Configure sets another. The
// device is the one the configuration names, else the first of DefaultOutputDeviceOrder
// that starts; each device that cannot start is logged as
// "Audio output '<name>' unavailable: <why>" (information) before the next is tried.
//
// Threading: Configure, Current and the device choice on the main thread. AddMixTap and
// RemoveMixTap from any thread; taps are called on the mixing thread with every block, and
// once RemoveMixTap returns its tap is never called again (do not remove a tap from another
// tap's call on a different thread while holding a lock the mixing thread may wait for).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioMixTap.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Engine.h"

namespace audio {

class AudioOutputDevice;

enum class SpeakerMode { Mono = 1, Stereo = 2 };

struct AudioConfiguration {
    int SampleRate = 48000;
    audio::SpeakerMode SpeakerMode = SpeakerMode::Stereo;
    std::string OutputDevice;  // a name of AudioOutputDevices.h; empty: by the clock's mode
};

class AudioSystem final : public engine::EngineSubsystem {
public:
    static constexpr int SystemOrder = 100;  // within FramePhase::Render

    explicit AudioSystem(engine::Engine& _engine);
    ~AudioSystem() override;

    static AudioSystem& Current();      // precondition: an engine runs
    static AudioSystem* TryCurrent();   // without creating it

    // Restarts the output with another format or device. Precondition: a positive rate and
    // a known device name.
    void Configure(AudioConfiguration _configuration);
    const AudioConfiguration& GetConfiguration() const { return configuration; }

    int OutputSampleRate() const { return sampleRate.load(); }
    int OutputChannels() const { return channels.load(); }
    audio::SpeakerMode GetSpeakerMode() const { return SpeakerMode(channels.load()); }
    std::string_view OutputDeviceName() const;

    std::uint64_t AddMixTap(MixTap _tap);
    void RemoveMixTap(std::uint64_t _id);

    AudioMixer& Mixer() { return mixer; }
    // Frames of output mixed since the output started (the stream clock's numerator).
    std::uint64_t FramesMixed() const { return framesMixed.load(); }

private:
    void StartOutput();
    void StopOutput();
    void Pull(float* _out, std::size_t _frames);

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    AudioConfiguration configuration;
    std::atomic<int> sampleRate;
    std::atomic<int> channels;
    AudioMixer mixer;
    std::unique_ptr<AudioOutputDevice> device;
    std::atomic<std::uint64_t> framesMixed{0};
    std::recursive_mutex tapMutex;
    std::map<std::uint64_t, MixTap> taps;
    std::uint64_t nextTap = 1;
};

} // namespace audio
