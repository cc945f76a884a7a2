#pragma once
// media::VideoPlayer: plays an H.264/AAC MP4 from a file path, a file:// address or an
// https:// address (a relative Url is resolved against the settings' ContentBaseUrl when set)
// into its own texture (RGBA32, the video's size, rows bottom-up like every
// texture). With a render::MeshRenderer on the same object, the renderer's material shows it.
//
// Threading: the component is main-thread only. Opening and decoding run on the player's own
// thread (FFmpeg); the events are raised on the main thread from the main-thread queue.
// HTTPS peers are verified against the system store plus the settings' ExtraCaCertificates.
//
// Time: the playback time advances by the engine clock's delta in Update (stepped time in
// stepped mode) while playing and prepared; the texture shows the latest frame whose time has
// come. In stepped mode Update waits for the decoder to have that frame, so a stepped run
// shows the same frames every time; in real-time mode it never waits and shows what is there.
//
// Events: Prepared once the stream is open (size, rate and length known); LoopPointReached at
// the end of the last frame (looping players go back to the start and play on; others stop
// and keep the last frame); ErrorReceived(message) when the address cannot be opened or
// decoding fails (also logged, "VideoPlayer: <message>"), after which the player is idle.
//
// Sound: decoded and handed to the audio sink (SetAudioSink), on the decoding thread; without
// a sink of the caller's it goes into the output mix (VideoSound: an audio::AudioStream on the
// object's AudioSource, added when there is none), playing while the player plays.
//
// Template fields: "Url", "PlayOnAwake", "IsLooping".
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/media/VideoSound.h"
#include "platform/media/detail/VideoDecoder.h"
#include "platform/render/Texture.h"

namespace media {

class VideoPlayer : public engine::Behaviour {
    TESSEL_COMPONENT(VideoPlayer)
public:
    using AudioSink = detail::AudioSink;

    std::string Url;
    bool PlayOnAwake = false;
    bool IsLooping = false;

    engine::Event<VideoPlayer&> Prepared;
    engine::Event<VideoPlayer&> LoopPointReached;
    engine::Event<VideoPlayer&, const std::string&> ErrorReceived;

    VideoPlayer();
    ~VideoPlayer() override;

    // Opens Url (again when it changed); Prepared or ErrorReceived follows.
    void Prepare();
    // Prepares if needed and plays from the current time.
    void Play();
    void Pause();
    // Back to the start, not playing; the texture keeps its last frame until the next one.
    void Stop();
    // While paused (or prepared and not playing): shows the next frame and moves the time to it.
    void StepForward();

    bool IsPrepared() const { return prepared; }
    bool IsPlaying() const { return playing; }
    double GetTime() const { return time; }
    int64_t GetFrame() const { return frame; }  // index of the frame shown; -1 before the first
    double GetFrameRate() const { return info.FrameRate; }
    int64_t GetFrameCount() const { return info.FrameCount; }
    double GetLength() const { return info.Length; }
    int Width() const { return info.Width; }
    int Height() const { return info.Height; }
    bool HasAudio() const { return info.HasAudio; }
    // Null until prepared.
    render::Texture* GetTexture() const { return texture.get(); }

    // Where the sound goes instead of the mix: _sink gets every decoded block, on the
    // decoding thread. Takes effect at the next Prepare.
    void SetAudioSink(AudioSink _sink) { audioSink = std::move(_sink); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Opened(const detail::VideoInfo& _info);
    void Failed(const std::string& _message);
    void Show(detail::DecodedFrame& _frame);
    void ReachEnd();
    bool Stepped() const;

    std::unique_ptr<detail::VideoDecoder> decoder;
    std::shared_ptr<bool> alive;  // posted callbacks check it: the player may be gone
    std::string openedUrl;
    detail::VideoInfo info;
    std::unique_ptr<render::Texture> texture;
    AudioSink audioSink;
    VideoSound sound;
    double time = 0.0;
    double shownTime = 0.0;
    int64_t frame = -1;
    bool prepared = false;
    bool playing = false;
};

} // namespace media
