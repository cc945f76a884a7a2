#pragma once
// audio::MicrophoneService: the engine subsystem behind audio::Microphone. It picks the
// backend when created (MicrophoneBackend.h), keeps one recording per device, and drives
// clock-timed streams once a frame (a FramePhase::Animation system, before Update's
// results are read later in the frame). Destroyed with the engine; running recordings
// end then. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/MicrophoneBackend.h"
#include "platform/engine/Engine.h"

namespace audio {

class AudioClip;
namespace detail {
class MicrophoneCapture;
}

class MicrophoneService final : public engine::EngineSubsystem {
public:
    explicit MicrophoneService(engine::Engine& _engine);
    ~MicrophoneService() override;
    static MicrophoneService& Current();

    // "none", "pulseaudio" or "simulated".
    std::string_view BackendName() const { return backendName; }
    std::vector<std::string> Devices() const;
    std::shared_ptr<AudioClip> Start(std::string_view _device, bool _loop, int _lengthSec, int _frequency);
    int GetPosition(std::string_view _device) const;
    bool IsRecording(std::string_view _device) const;
    void End(std::string_view _device);

private:
    struct Recording {
        std::shared_ptr<detail::MicrophoneCapture> Capture;
        std::unique_ptr<MicrophoneStream> Stream;
    };
    // The device name _device stands for; PreconditionError naming _api when unknown.
    std::string Resolve(std::string_view _device, std::string_view _api) const;
    const Recording* Find(std::string_view _device) const;

    engine::Engine& engine;
    engine::Engine::SystemId systemId = 0;
    std::unique_ptr<MicrophoneBackend> backend;
    std::string backendName;
    std::map<std::string, Recording, std::less<>> recordings;
};

} // namespace audio
