/*
 * Runs the sound output: it picks a device, hands it a callback that pulls mixed blocks, and
 * passes each block on to the registered taps. The main thread starts, reconfigures and stops the
 * output, while Pull runs wherever the device calls it, so the format and the frame count are
 * atomics and the taps sit behind a mutex. A format change must stop the device before it touches
 * the mixer and start it again afterwards.
 */
#include "platform/audio/AudioSystem.h"

#include "platform/audio/AudioOutputDevices.h"
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace audio {

namespace {
AudioConfiguration FromProfile() {
    AudioConfiguration configuration;
    if (const device::Device* phone = device::Device::Current()) {
        const auto& facts = phone->GetProfile().Audio;
        configuration.SampleRate = facts.SampleRate;
        // The match is exact: any text other than "Mono", "mono" included, gives stereo.
        configuration.SpeakerMode = facts.SpeakerMode == "Mono" ? SpeakerMode::Mono : SpeakerMode::Stereo;
    }
    return configuration;
}
} // namespace

AudioSystem::AudioSystem(engine::Engine& _engine)
    : engine(_engine), configuration(FromProfile()), sampleRate(configuration.SampleRate),
      channels(int(configuration.SpeakerMode)), mixer(configuration.SampleRate, int(configuration.SpeakerMode)) {
    engine::RequireMainThread("audio::AudioSystem");
    StartOutput();
    systemId = engine.AddSystem(engine::FramePhase::Render, SystemOrder, [this] {
        // The device is null when none could start, and the system keeps running without one.
        if (device) device->OnEngineFrame(engine.GetClock().UnscaledTime());
    });
}

AudioSystem::~AudioSystem() {
    // The frame system goes first, because its callback uses this object and the device.
    engine.RemoveSystem(systemId);
    StopOutput();
}

AudioSystem& AudioSystem::Current() { return engine::Engine::Current().GetSubsystem<AudioSystem>(); }

AudioSystem* AudioSystem::TryCurrent() {
    engine::Engine* current = engine::Engine::TryCurrent();
    return current ? current->FindSubsystem<AudioSystem>() : nullptr;
}

void AudioSystem::Configure(AudioConfiguration _configuration) {
    engine::RequireMainThread("audio::AudioSystem::Configure");
    // Both checks come before StopOutput, so a refused configuration leaves the current output
    // playing.
    if (_configuration.SampleRate <= 0)
        throw engine::PreconditionError("audio::AudioSystem::Configure: the sample rate must be positive, got " +
                                        std::to_string(_configuration.SampleRate));
    if (!_configuration.OutputDevice.empty() && !FindOutputDevice(_configuration.OutputDevice))
        throw engine::PreconditionError("audio::AudioSystem::Configure: no output device named '" +
                                        _configuration.OutputDevice + "'");
    StopOutput();
    configuration = std::move(_configuration);
    sampleRate = configuration.SampleRate;
    channels = int(configuration.SpeakerMode);
    mixer.SetFormat(sampleRate, channels);
    StartOutput();
}

std::string_view AudioSystem::OutputDeviceName() const { return device ? device->Name() : std::string_view(); }

void AudioSystem::StartOutput() {
    // The count restarts with the output, so the time given to taps begins again at 0 after
    // Configure.
    framesMixed = 0;
    std::vector<std::string_view> order;
    // A named device is the sole candidate; there is no fallback to the default order when it
    // cannot start.
    if (configuration.OutputDevice.empty()) order = DefaultOutputDeviceOrder(engine.GetClock().Mode());
    else order = {configuration.OutputDevice};
    for (std::string_view name : order) {
        auto candidate = FindOutputDevice(name)->Make();
        std::string error;
        if (candidate->Start(sampleRate, channels, [this](float* _out, std::size_t _frames) { Pull(_out, _frames); },
                             error)) {
            device = std::move(candidate);
            // A clock-driven device counts from now, not from the next frame.
            device->OnEngineFrame(engine.GetClock().UnscaledTime());
            return;
        }
        engine::Log::Info("Audio output '" + std::string(name) + "' unavailable: " + error);
    }
    engine::Log::Error("Audio output: no device could start; the mix is not played");
}

void AudioSystem::StopOutput() {
    if (device) device->Stop();
    device.reset();
}

void AudioSystem::Pull(float* _out, std::size_t _frames) {
    mixer.Mix(_out, _frames);
    // fetch_add returns the count before this block, which makes the tap's time that of the
    // block's first frame: at 48000 Hz with 480-frame blocks, the second block gets 480 / 48000 =
    // 0.01 s.
    const std::uint64_t before = framesMixed.fetch_add(_frames);
    const int rate = sampleRate.load();
    const int count = channels.load();
    // Held while the taps run, so a removal on another thread waits for them; the mutex is
    // recursive, so a tap can remove itself on this one.
    std::lock_guard lock(tapMutex);
    if (taps.empty()) return;
    // A copy, so a tap may remove itself (or another) during the call.
    const auto current = taps;
    // The lookup skips a tap that an earlier one removed during this block; a tap added meanwhile
    // waits for the next block.
    for (const auto& [id, tap] : current)
        if (taps.count(id)) tap(_out, _frames, count, rate, double(before) / double(rate));
}

std::uint64_t AudioSystem::AddMixTap(MixTap _tap) {
    if (!_tap) throw engine::PreconditionError("audio::AudioSystem::AddMixTap needs a function");
    std::lock_guard lock(tapMutex);
    const std::uint64_t id = nextTap++;
    taps.emplace(id, std::move(_tap));
    return id;
}

void AudioSystem::RemoveMixTap(std::uint64_t _id) {
    std::lock_guard lock(tapMutex);
    taps.erase(_id);
}

} // namespace audio
