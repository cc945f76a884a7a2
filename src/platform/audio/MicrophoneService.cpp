/*
 * Keeps one recording per device name, a pair of the capture that tracks the position and the
 * stream that fills it. The constructor settles the backend for the service's lifetime. Start
 * resolves the name, creates the clip and its capture, and has the backend open a stream on them;
 * a frame system then ticks the streams. The static Microphone functions at the end forward to the
 * current engine's service.
 */
#include "platform/audio/MicrophoneService.h"

#include <limits>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/PulseAudioMicrophone.h"
#include "platform/audio/SimulatedMicrophone.h"
#include "platform/audio/detail/MicrophoneCapture.h"
#include "platform/audio/detail/PulseAudioServer.h"
#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"

namespace audio {

MicrophoneService::MicrophoneService(engine::Engine& _engine) : engine(_engine) {
    engine::RequireMainThread("audio::MicrophoneService");
    const device::Device* phone = device::Device::Current();
    // Without a current device, a default-constructed profile decides.
    const device::DeviceProfile profile = phone ? phone->GetProfile() : device::DeviceProfile{};
    std::string why;
    if (!profile.Supports("microphone")) {
        // The backend stays null here, so Devices is empty, Start throws and the lookups find
        // nothing.
        backendName = "none";
    } else if (engine.GetClock().Mode() == engine::ClockMode::RealTime && detail::PulseAudioServerAnswers(why)) {
        backend = std::make_unique<PulseAudioMicrophone>();
        backendName = "pulseaudio";
    } else {
        // The reason is empty when the clock is not real-time, since && then skips the server
        // probe; a log line therefore means that a probe failed.
        if (!why.empty()) engine::Log::Info("Microphone 'pulseaudio' unavailable: " + why);
        backend = std::make_unique<SimulatedMicrophone>(profile.Audio.Microphone);
        backendName = "simulated";
    }
    systemId = engine.AddSystem(engine::FramePhase::Animation, -100, [this] {
        const double now = engine.GetClock().UnscaledTime();
        // A recording that has filled its clip stays in the map, and is still ticked, until End or
        // a new Start removes it.
        for (auto& [name, recording] : recordings)
            if (recording.Stream) recording.Stream->OnEngineFrame(now);
    });
}

MicrophoneService::~MicrophoneService() {
    // The callback walks the recordings, so it is unregistered before they are cleared.
    engine.RemoveSystem(systemId);
    recordings.clear();  // joins recording threads
}

MicrophoneService& MicrophoneService::Current() { return engine::Engine::Current().GetSubsystem<MicrophoneService>(); }

std::vector<std::string> MicrophoneService::Devices() const {
    return backend ? backend->Devices() : std::vector<std::string>{};
}

// Strict lookup for Start: it throws where Find returns null, and turns an empty name into the
// first device's, so the map is keyed by real names.
std::string MicrophoneService::Resolve(std::string_view _device, std::string_view _api) const {
    engine::RequireMainThread(_api);
    const std::vector<std::string> devices = Devices();
    if (devices.empty()) throw engine::PreconditionError(std::string(_api) + ": the device has no microphone");
    if (_device.empty()) return devices.front();
    for (const auto& name : devices)
        if (name == _device) return name;
    std::string known;
    // Builds a quoted list for the message, such as 'a', 'b'.
    for (const auto& name : devices) known += (known.empty() ? "'" : ", '") + name + "'";
    throw engine::PreconditionError(std::string(_api) + ": no microphone named '" + std::string(_device) +
                                    "' (devices: " + known + ")");
}

// Lenient lookup for the queries and End: an unknown or idle device gives null instead of an
// exception. The pointer refers into the map and dies with its entry.
const MicrophoneService::Recording* MicrophoneService::Find(std::string_view _device) const {
    if (!backend) return nullptr;
    const std::vector<std::string> devices = backend->Devices();
    // The view may point into the local device list, so it must not leave this function.
    const std::string_view name = _device.empty() ? std::string_view(devices.front()) : _device;
    auto it = recordings.find(name);
    return it == recordings.end() ? nullptr : &it->second;
}

std::shared_ptr<AudioClip> MicrophoneService::Start(std::string_view _device, bool _loop, int _lengthSec, int _frequency) {
    const std::string name = Resolve(_device, "audio::Microphone::Start");
    if (_lengthSec <= 0 || _frequency <= 0)
        throw engine::PreconditionError("audio::Microphone::Start: the length (" + std::to_string(_lengthSec) +
                                        " s) and the frequency (" + std::to_string(_frequency) +
                                        " Hz) must be positive");
    // The clip's sample count is an int: a length that would overflow it is refused, not wrapped.
    const long long samples = static_cast<long long>(_lengthSec) * _frequency;
    // For example, 50000 s at 48000 Hz is 2400000000 samples, above the int limit of 2147483647,
    // and throws.
    if (samples > std::numeric_limits<int>::max())
        throw engine::PreconditionError("audio::Microphone::Start: " + std::to_string(_lengthSec) + " s at " +
                                        std::to_string(_frequency) + " Hz is more samples than a clip holds");
    recordings.erase(name);  // a second Start on a device restarts it
    auto clip = AudioClip::Create("Microphone", static_cast<int>(samples), 1, _frequency);
    // Shared between the stream, which writes to it, and the map entry, through which the position
    // is read.
    auto capture = std::make_shared<detail::MicrophoneCapture>(clip, _loop);
    std::string error;
    auto stream = backend->Open(name, _frequency, engine.GetClock().UnscaledTime(), capture, error);
    // The earlier recording on this device is already erased, so a failed open leaves the device
    // idle. The caller gets null, not an exception, and must check for it.
    if (!stream) {
        engine::Log::Error("Microphone '" + name + "' cannot record: " + error);
        return nullptr;
    }
    recordings.emplace(name, Recording{std::move(capture), std::move(stream)});
    return clip;
}

int MicrophoneService::GetPosition(std::string_view _device) const {
    const Recording* recording = Find(_device);
    // An idle or unknown device also answers 0, the same as a recording that has just begun.
    return recording ? recording->Capture->Position() : 0;
}

bool MicrophoneService::IsRecording(std::string_view _device) const {
    const Recording* recording = Find(_device);
    // An entry alone is not enough: a full clip without loop ends the recording but keeps its
    // entry.
    return recording && recording->Capture->IsRecording();
}

void MicrophoneService::End(std::string_view _device) {
    if (const Recording* recording = Find(_device)) {
        // Finish must come before the erase, which destroys the capture's entry and leaves this
        // pointer dangling.
        recording->Capture->Finish();
        // An empty name is resolved again as in Find, so both reach the same entry.
        recordings.erase(recordings.find(_device.empty() ? backend->Devices().front() : std::string(_device)));
    }
}

std::vector<std::string> Microphone::Devices() { return MicrophoneService::Current().Devices(); }
std::shared_ptr<AudioClip> Microphone::Start(std::string_view _device, bool _loop, int _lengthSec, int _frequency) {
    return MicrophoneService::Current().Start(_device, _loop, _lengthSec, _frequency);
}
int Microphone::GetPosition(std::string_view _device) { return MicrophoneService::Current().GetPosition(_device); }
bool Microphone::IsRecording(std::string_view _device) { return MicrophoneService::Current().IsRecording(_device); }
void Microphone::End(std::string_view _device) { MicrophoneService::Current().End(_device); }

} // namespace audio
