#pragma once
// media::VideoSound: a video player's sound in the output mix. Its sink (Sink(), handed to the
// decoder) pushes the decoded blocks into an audio::AudioStream, made on the first block at the
// sound's own channel count and rate; Follow, once a frame on the main thread, puts that stream
// on the player object's AudioSource (the one there, else one it adds) and plays it while the
// player plays. Pausing stops the source (the queued sound waits); Clear drops what is queued
// (the player went back to the start). A sound of more than 8 channels (more than an
// AudioStream takes) is dropped, with the warning "VideoPlayer: the sound has N channels, more
// than 8; the video plays without it". The audio system is touched only once sound arrives,
// so a silent video costs nothing. Sink from the decoding thread, the rest on the main thread.
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/engine/Ref.h"
#include "platform/media/detail/VideoDecoder.h"

namespace audio {
class AudioSource;
class AudioStream;
} // namespace audio
namespace engine {
class SceneObject;
}

namespace media {

class VideoSound {
public:
    VideoSound();
    ~VideoSound();

    // A new route: the earlier stream (and its sink) no longer reach the source.
    detail::AudioSink Sink();
    void Follow(engine::SceneObject& _object, bool _playing);
    void Pause();
    void Clear();

private:
    struct Route {
        std::mutex Mutex;
        std::shared_ptr<audio::AudioStream> Stream;
        std::atomic<bool> Refused{false};  // the sound was dropped (too many channels)
    };
    std::shared_ptr<Route> route;
    engine::Ref<audio::AudioSource> source;
};

} // namespace media
