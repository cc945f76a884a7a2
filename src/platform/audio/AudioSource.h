#pragma once
// audio::AudioSource: plays a clip (or a producer-fed AudioStream) into the output mix,
// heard while an AudioListener is active. Fields (templates): "ClipAsset" ({"asset": KEY}:
// a catalog "audio" key, or a path in the template's package), "Volume" (0..1), "Loop",
// "PlayOnAwake". Methods by name: "Play", "Stop".
// The template's clip is loaded through the catalog system when the source is first
// enabled (unless code set a clip first) and held until the source is destroyed; a load
// or decode that fails is logged ("audio::AudioSource 'Path': clip 'KEY': <error>").
// With PlayOnAwake the source plays when it is enabled, or when its clip arrives.
// Volume and Loop set in code take effect in the next frame (Update); Play and Stop at
// once. Disabling the source stops it. Main thread only.
#include <memory>

#include "platform/audio/AudioMixer.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace catalog {
class AnyOperationHandle;
}

namespace audio {

class AudioClip;
class AudioStream;

class AudioSource : public engine::Behaviour {
    TESSEL_COMPONENT(AudioSource)
public:
    engine::AssetKey ClipAsset;
    float Volume = 1.f;
    bool Loop = false;
    bool PlayOnAwake = true;

    void SetClip(std::shared_ptr<AudioClip> _clip);
    const std::shared_ptr<AudioClip>& GetClip() const { return clip; }
    // Plays the stream instead of a clip (null: back to the clip).
    void SetStream(std::shared_ptr<AudioStream> _stream);
    const std::shared_ptr<AudioStream>& GetStream() const { return stream; }

    // From the start. A disabled source does not play (a warning says so).
    void Play();
    void Stop();
    bool IsPlaying() const;
    // The playback position in seconds of the clip.
    float GetTime() const;
    bool IsLoadingClip() const;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    AudioMixer::VoiceSettings Settings() const { return {Volume, Loop}; }
    void LoadClipAsset();

    AudioMixer::VoiceId voice = 0;
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<AudioStream> stream;
    std::shared_ptr<catalog::AnyOperationHandle> clipLoad;
};

} // namespace audio
