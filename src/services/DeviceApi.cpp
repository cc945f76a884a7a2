/*
 * Records the microphone into a clip, returns the recording as raw bytes, and copies the device
 * profile into a DeviceInfo. StartCaptureVoice leaves the clip, the loop flag and the start time
 * in members, and StopCaptureVoice turns them into a sample count. The audio source is created on
 * demand once the permission is held and given up after a successful stop, so the next capture
 * makes a new one.
 */
#include "services/DeviceApi.h"

#include <algorithm>
#include <bit>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Microphone.h"
#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {
constexpr double kSourceDestroyDelay = 0.25;  // seconds after a finished capture
const char* const kDefaultMicrophone = "";
}

DeviceApi& DeviceApi::GetDeviceApi() {
    static DeviceApi instance;
    return instance;
}

// No installed device counts as no permission; InitMicrophone then has nothing to send its request
// to and creates no source.
bool DeviceApi::HasMicrophoneAuthorization() const {
    device::Device* phone = device::Device::Current();
    return phone && phone->GetPermissions().HasUserAuthorizedPermission(RECORD_AUDIO);
}

// A call that has to request the permission returns without a source even if the user agrees
// later. The source appears only when this runs again after the grant.
void DeviceApi::InitMicrophone() {
    if (!HasMicrophoneAuthorization()) {
        if (device::Device* phone = device::Device::Current()) phone->GetPermissions().RequestUserPermission(RECORD_AUDIO);
        return;
    }
    if (microphoneAudioSource) return;  // one source object at a time
    microphoneAudioSource = engine::SceneObject::Create(MICROPHONE_AUDIO_SOURCE)->AddComponent<audio::AudioSource>();
}

void DeviceApi::StartCaptureVoice(bool _enabledLoop, int _maxLength) {
    if (audio::Microphone::Devices().empty()) return;
    if (!microphoneAudioSource) {
        InitMicrophone();
        if (!microphoneAudioSource) return;  // the permission is answered later, if at all
    }
    // The source still holds a clip when the last capture was too short, because that path of
    // StopCaptureVoice returns before giving the source up. Its sample data is released before a
    // new clip replaces it.
    if (const auto& earlier = microphoneAudioSource->GetClip()) earlier->UnloadAudioData();
    std::shared_ptr<audio::AudioClip> clip = audio::Microphone::Start(kDefaultMicrophone, _enabledLoop, _maxLength, Frequency);
    if (!clip) return;  // the backend said why in the log
    microphoneAudioSource->SetClip(clip);
    microphoneAudioSource->Loop = _enabledLoop;
    captureClip = std::move(clip);
    captureLoops = _enabledLoop;
    startRecordingTime = static_cast<float>(engine::Time::GetTime());
}

std::optional<std::vector<uint8_t>> DeviceApi::StopCaptureVoice() {
    if (!captureClip) return std::nullopt;
    audio::Microphone::End(kDefaultMicrophone);
    // The move empties captureClip, so a second stop returns null even if this one ends early
    // below.
    std::shared_ptr<audio::AudioClip> clip = std::move(captureClip);
    // The cast drops the fraction: 2.9 seconds count as 2, and 0.8 seconds count as 0 and are
    // refused below.
    recordingLength = static_cast<int>(static_cast<float>(engine::Time::GetTime()) - startRecordingTime);
    if (recordingLength <= 0) {
        engine::Log::Error("The audio length is " + std::to_string(recordingLength) + ".");
        startRecordingTime = 0.f;
        return std::nullopt;
    }
    // A frame is one sample for each channel. At 44100 Hz, 2 whole seconds give 88200 frames, and
    // a two-channel clip then needs 176400 floats. If a non-looping clip was only 1 second long,
    // the minimum cuts this to its 44100 frames.
    size_t frames = size_t(recordingLength) * size_t(clip->Frequency());
    if (!captureLoops) frames = std::min(frames, size_t(clip->Samples()));  // nothing past the clip's end
    std::vector<float> samples(frames * size_t(clip->Channels()));
    clip->GetData(samples, 0);
    startRecordingTime = 0.f;
    // The object lives on for the delay, but the member is cleared right away. A capture started
    // in between therefore creates its own source instead of using one that is about to vanish.
    if (audio::AudioSource* source = microphoneAudioSource.Get()) engine::Destroy(source->GetSceneObject(), kSourceDestroyDelay);
    microphoneAudioSource = nullptr;
    return ToByteArray(samples);
}

std::vector<uint8_t> DeviceApi::ToByteArray(std::span<const float> _samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(_samples.size() * 4);
    for (float sample : _samples) {
        // Shifting the bit pattern puts the lowest byte first whatever the byte order of the
        // machine. For example, 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F.
        const auto bits = std::bit_cast<uint32_t>(sample);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return bytes;
}

// Without a device the values come from a default-constructed profile, so the call still returns a
// full record. supportsImageEffects and unsupportedIdentifier are not assigned here and keep the
// values the struct gives them.
DeviceInfo DeviceApi::GetDeviceInfo() const {
    const device::Device* phone = device::Device::Current();
    const device::DeviceProfile profile = phone ? phone->GetProfile() : device::DeviceProfile{};
    // Refers into the local profile copy, so it must not be kept beyond this call.
    const device::HardwareFacts& hw = profile.Hardware;
    DeviceInfo info;
    info.deviceModel = profile.DeviceModel;
    info.deviceName = profile.DeviceName;
    info.deviceUniqueIdentifier = profile.DeviceUniqueIdentifier;
    info.graphicsDeviceID = hw.GraphicsDeviceID;
    info.graphicsDeviceName = hw.GraphicsDeviceName;
    info.graphicsDeviceType = hw.GraphicsDeviceType;
    info.graphicsDeviceVendor = hw.GraphicsDeviceVendor;
    info.graphicsDeviceVendorID = hw.GraphicsDeviceVendorID;
    info.graphicsDeviceVersion = hw.GraphicsDeviceVersion;
    info.graphicsMemorySize = hw.GraphicsMemorySize;
    info.graphicsMultiThreaded = hw.GraphicsMultiThreaded;
    info.graphicsShaderLevel = hw.GraphicsShaderLevel;
    info.maxTextureSize = hw.MaxTextureSize;
    info.npotSupport = hw.NpotSupport;
    info.operatingSystem = hw.OperatingSystem;
    info.processorCount = hw.ProcessorCount;
    info.processorFrequency = hw.ProcessorFrequency;
    info.processorType = hw.ProcessorType;
    info.supportedRenderTargetCount = hw.SupportedRenderTargetCount;
    info.supports2DArrayTextures = hw.Supports2DArrayTextures;
    info.supports3DTextures = hw.Supports3DTextures;
    info.supportsAccelerometer = hw.SupportsAccelerometer;
    info.supportsAudio = hw.SupportsAudio;
    info.supportsComputeShaders = hw.SupportsComputeShaders;
    // This flag and supportsVibration are looked up in the profile by feature name, while the
    // other support flags are copied from the hardware facts.
    info.supportsGyroscope = profile.Supports("gyroscope");
    info.supportsLocationService = hw.SupportsLocationService;
    info.supportsMotionVectors = hw.SupportsMotionVectors;
    info.supportsVibration = profile.Supports("vibration");
    info.systemMemorySize = hw.SystemMemorySize;
    return info;
}

} // namespace TesselModule::Runtime::Cores::Common
