/*
 * Carries decoded sound from the decoding thread to an AudioSource on the main thread. The
 * function returned by Sink pushes samples into a stream held by a shared Route, and Follow,
 * called regularly, attaches that stream to a speaker and starts or stops it. The Route's mutex
 * guards the stream pointer between the two threads.
 */
#include "platform/media/VideoSound.h"

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioStream.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace media {

namespace {
constexpr int MaxStreamChannels = 8;  // audio::AudioStream's limit
}

VideoSound::VideoSound() = default;

VideoSound::~VideoSound() { Pause(); }

detail::AudioSink VideoSound::Sink() {
    // A new route per sink keeps an earlier decoder's samples out of the new stream. The lambda
    // shares ownership, so the route outlives this object if needed.
    route = std::make_shared<Route>();
    return [route = route](std::span<const float> _samples, int _channels, int _sampleRate, double) {
        if (_channels < 1 || _sampleRate <= 0) return;
        // A stream takes 1 to 8 channels; more would throw on the decoding thread and end the
        // picture too. The file's sound is dropped instead, said once.
        if (_channels > MaxStreamChannels) {
            // exchange returns the old value, so only the first refused block logs.
            if (!route->Refused.exchange(true))
                engine::Log::Warning("VideoPlayer: the sound has " + std::to_string(_channels) + " channels, more than " +
                                     std::to_string(MaxStreamChannels) + "; the video plays without it");
            return;
        }
        std::lock_guard lock(route->Mutex);
        // A change of format needs a new stream; Follow notices the different pointer and switches
        // the speaker over.
        if (!route->Stream || route->Stream->Channels() != _channels || route->Stream->Frequency() != _sampleRate)
            route->Stream = std::make_shared<audio::AudioStream>(_channels, _sampleRate);
        // Push counts samples per channel: 2048 floats in stereo are 1024.
        route->Stream->Push(_samples.data(), _samples.size() / size_t(_channels));
    };
}

void VideoSound::Follow(engine::SceneObject& _object, bool _playing) {
    if (!route) return;
    // Copies the pointer under the lock and works on the copy, so the decoding thread is not held
    // up by component calls.
    std::shared_ptr<audio::AudioStream> stream;
    {
        std::lock_guard lock(route->Mutex);
        stream = route->Stream;
    }
    if (!stream) return;  // no sound yet, or none at all
    audio::AudioSource* speaker = source.Get();
    if (!speaker) {
        speaker = _object.GetComponent<audio::AudioSource>();
        if (!speaker) {
            speaker = _object.AddComponent<audio::AudioSource>();
            // Leaves starting to Follow, which knows whether the video is playing.
            speaker->PlayOnAwake = false;
        }
        source = speaker;
    }
    if (speaker->GetStream() != stream) speaker->SetStream(stream);
    if (_playing && !speaker->IsPlaying() && speaker->IsActiveAndEnabled()) speaker->Play();
    if (!_playing && speaker->IsPlaying()) speaker->Stop();
}

// Does nothing before Follow has found a speaker. The stream stays attached, so Follow can start
// it again.
void VideoSound::Pause() {
    if (audio::AudioSource* speaker = source.Get()) speaker->Stop();
}

// Drops queued sound so that a restarted video does not begin with leftovers.
void VideoSound::Clear() {
    if (!route) return;
    std::lock_guard lock(route->Mutex);
    if (route->Stream) route->Stream->Clear();
}

} // namespace media
