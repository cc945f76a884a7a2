#pragma once
// DeviceApi: microphone capture for scripts, the microphone permission, and the device
// description. A process-wide singleton (GetDeviceApi), never torn down. Capture records
// from the audio module's default microphone (on the desktop the device profile's
// simulated one, docs/audio.md) into a clip held by an audio source on the scene object
// "MicrophoneAudioSource". Failures follow the services' way: a capture that cannot start
// does nothing, a stop without one gives null, a too-short one logs an error and gives null.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/engine/Ref.h"
#include "services/DeviceInfo.h"

namespace audio {
class AudioClip;
class AudioSource;
}

namespace TesselModule::Runtime::Cores::Common {

class DeviceApi {
public:
    static constexpr int Frequency = 44100;  // capture sample rate (Hz)
    static constexpr const char* MICROPHONE_AUDIO_SOURCE = "MicrophoneAudioSource";
    static constexpr const char* RECORD_AUDIO = "android.permission.RECORD_AUDIO";

    static DeviceApi& GetDeviceApi();

    // Starts capturing _maxLength seconds (a looping clip when _enabledLoop). Without a
    // microphone, or while the permission is not granted (it is requested then), nothing starts.
    void StartCaptureVoice(bool _enabledLoop, int _maxLength);
    // Ends the capture: the whole seconds captured as 32-bit float samples, 4 bytes each,
    // little-endian; null without a capture or for one shorter than a second. A
    // non-looping capture that outran its clip gives the clip's samples only.
    std::optional<std::vector<uint8_t>> StopCaptureVoice();

    bool HasMicrophoneAuthorization() const;
    // Requests the permission when missing; when granted, creates the source object.
    void InitMicrophone();

    static std::vector<uint8_t> ToByteArray(std::span<const float> _samples);
    DeviceInfo GetDeviceInfo() const;

    // The capture state (tests).
    float StartRecordingTime() const { return startRecordingTime; }
    int RecordingLength() const { return recordingLength; }
    audio::AudioSource* MicrophoneAudioSource() const { return microphoneAudioSource.Get(); }

private:
    DeviceApi() = default;

    engine::Ref<audio::AudioSource> microphoneAudioSource;
    float startRecordingTime = 0.f;
    int recordingLength = 0;
    // The running capture's clip; also kept when a non-looping capture filled it and the
    // microphone stopped on its own, so that StopCaptureVoice still gives its samples.
    std::shared_ptr<audio::AudioClip> captureClip;
    bool captureLoops = false;
};

} // namespace TesselModule::Runtime::Cores::Common
