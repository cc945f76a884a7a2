/*
 * Keeps a map of voices by id and sums the playing ones into the output block. Mix calls MixVoice
 * for each playing voice, which fetches source frames into the shared scratch buffer, resamples
 * them, adds them to the output and advances the voice. All of this runs under the mixer's lock,
 * with the clip's or stream's own lock taken inside it, so code holding one of those must not call
 * the mixer.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioStream.h"
#include "platform/engine/Errors.h"

namespace audio {

namespace {
void CheckFormat(int _sampleRate, int _channels) {
    if (_sampleRate <= 0 || (_channels != 1 && _channels != 2))
        throw engine::PreconditionError("audio::AudioMixer needs a sample rate > 0 and 1 or 2 channels (got " +
                                        std::to_string(_sampleRate) + " Hz, " + std::to_string(_channels) + ")");
}
} // namespace

AudioMixer::AudioMixer(int _sampleRate, int _channels) : sampleRate(_sampleRate), channels(_channels) {
    CheckFormat(_sampleRate, _channels);
}

void AudioMixer::SetFormat(int _sampleRate, int _channels) {
    // Checked before anything is assigned, so a refused format leaves the old one in place.
    CheckFormat(_sampleRate, _channels);
    std::lock_guard lock(mutex);
    // Voice positions count source frames, so a new output rate needs no conversion of them;
    // MixVoice derives its step anew for each block.
    sampleRate = _sampleRate;
    channels = _channels;
}

int AudioMixer::SampleRate() const {
    std::lock_guard lock(mutex);
    return sampleRate;
}

int AudioMixer::Channels() const {
    std::lock_guard lock(mutex);
    return channels;
}

AudioMixer::VoiceId AudioMixer::AddVoice() {
    std::lock_guard lock(mutex);
    // Ids start at 1 and are not reused, so the id of a removed voice, or 0, finds nothing and the
    // calls taking it do nothing.
    const VoiceId id = nextVoice++;
    voices.emplace(id, Voice{});
    return id;
}

void AudioMixer::RemoveVoice(VoiceId _voice) {
    std::lock_guard lock(mutex);
    voices.erase(_voice);
}

void AudioMixer::Play(VoiceId _voice, std::shared_ptr<AudioClip> _clip, std::shared_ptr<AudioStream> _stream,
                      VoiceSettings _settings) {
    std::lock_guard lock(mutex);
    auto it = voices.find(_voice);
    if (it == voices.end()) return;
    Voice& voice = it->second;
    voice.Clip = std::move(_clip);
    voice.Stream = std::move(_stream);
    voice.Settings = _settings;
    voice.Position = 0.0;
    // A voice given neither clip nor stream stays stopped; MixVoice relies on this, as it
    // dereferences the stream whenever there is no clip.
    voice.Playing = voice.Clip || voice.Stream;
}

void AudioMixer::Stop(VoiceId _voice) {
    std::lock_guard lock(mutex);
    if (auto it = voices.find(_voice); it != voices.end()) {
        // The clip or stream stays attached, and frames queued in a stream are not dropped.
        it->second.Playing = false;
        it->second.Position = 0.0;
    }
}

void AudioMixer::Update(VoiceId _voice, VoiceSettings _settings) {
    std::lock_guard lock(mutex);
    if (auto it = voices.find(_voice); it != voices.end()) it->second.Settings = _settings;
}

bool AudioMixer::IsPlaying(VoiceId _voice) const {
    std::lock_guard lock(mutex);
    auto it = voices.find(_voice);
    return it != voices.end() && it->second.Playing;
}

double AudioMixer::PlaybackFrame(VoiceId _voice) const {
    std::lock_guard lock(mutex);
    auto it = voices.find(_voice);
    return it == voices.end() ? 0.0 : it->second.Position;
}

void AudioMixer::AddListener() {
    std::lock_guard lock(mutex);
    ++listeners;
}

void AudioMixer::RemoveListener() {
    std::lock_guard lock(mutex);
    if (listeners > 0) --listeners;
}

bool AudioMixer::HasListener() const {
    std::lock_guard lock(mutex);
    return listeners > 0;
}

void AudioMixer::Mix(float* _out, std::size_t _frames) {
    std::lock_guard lock(mutex);
    // Voices add to the block, so it has to start at zero.
    std::fill(_out, _out + _frames * size_t(channels), 0.f);
    for (auto& [id, voice] : voices)
        if (voice.Playing) MixVoice(voice, _out, _frames);
    // The voices are mixed first and wiped afterwards, so that positions advance and streams are
    // drained even while nobody listens.
    if (listeners == 0) std::fill(_out, _out + _frames * size_t(channels), 0.f);
}

void AudioMixer::FetchClip(const Voice& _voice, std::int64_t _first, std::size_t _count) {
    const AudioClip& clip = *_voice.Clip;
    const int length = clip.Samples();
    const int sourceChannels = clip.Channels();
    // Zeroed up front, so that leaving the loop early leaves silence in the remainder.
    scratch.assign(_count * size_t(sourceChannels), 0.f);
    size_t done = 0;
    std::int64_t at = _first;
    while (done < _count) {
        if (at >= length) {
            if (!_voice.Settings.Loop) break;  // the rest stays silent
            // With a looping clip of 100 frames, 5 frames from 98 are read as 98 and 99, then 0 to
            // 2.
            at %= length;
        }
        const int n = clip.ReadFrames(int(at), scratch.data() + done * size_t(sourceChannels),
                                      int(std::min<std::size_t>(_count - done, size_t(length - at))));
        // Also keeps the loop from spinning forever, since a read of 0 frames would make no
        // progress.
        if (n <= 0) break;  // unloaded data plays as silence
        done += size_t(n);
        at += n;
    }
}

void AudioMixer::MixVoice(Voice& _voice, float* _out, std::size_t _frames) {
    const int sourceChannels = _voice.Clip ? _voice.Clip->Channels() : _voice.Stream->Channels();
    const int sourceRate = _voice.Clip ? _voice.Clip->Frequency() : _voice.Stream->Frequency();
    // Source frames advanced per output frame: a 22050 Hz clip in a 44100 Hz mix moves by 0.5.
    const double step = double(sourceRate) / double(sampleRate);
    const double start = _voice.Position;
    const std::int64_t first = std::int64_t(std::floor(start));
    // Frames the block touches, plus one after the last for interpolation.
    const double end = start + step * double(_frames);
    // From start 10.5 with step 0.5 and 4 output frames, end is 12.5 and first is 10, so 4 frames
    // (10 to 13) are fetched. The last output frame sits at 12.0 and interpolates between 12 and
    // 13.
    const size_t needed = size_t(std::int64_t(std::floor(end)) - first) + 2;
    if (_voice.Clip) FetchClip(_voice, first, needed);
    else {
        scratch.resize(needed * size_t(sourceChannels));
        // Peek leaves the frames queued and fills a shortfall with silence; what was used is
        // dropped at the end, once the exact advance is known.
        _voice.Stream->Peek(scratch.data(), needed);
    }

    const float gain = std::clamp(_voice.Settings.Volume, 0.f, 1.f);
    for (size_t i = 0; i < _frames; ++i) {
        // Computed from the index rather than by repeated addition, so rounding errors do not pile
        // up over the block. Subtracting first makes it relative to scratch.
        const double position = start + step * double(i) - double(first);
        const size_t index = size_t(position);
        const float fraction = float(position - double(index));
        const float* a = scratch.data() + index * size_t(sourceChannels);
        const float* b = a + sourceChannels;
        // Linear between neighbouring frames: 0.2 and 0.6 at fraction 0.5 give 0.4.
        auto sample = [&](int _c) { return a[_c] + (b[_c] - a[_c]) * fraction; };
        float* frame = _out + i * size_t(channels);
        if (channels == 1) {
            float sum = 0.f;
            for (int c = 0; c < sourceChannels; ++c) sum += sample(c);
            frame[0] += gain * sum / float(sourceChannels);
        } else {
            frame[0] += gain * sample(0);
            // A mono source repeats its one channel on the right; of a source with more than two
            // channels only the first two are heard.
            frame[1] += gain * sample(sourceChannels > 1 ? 1 : 0);
        }
    }

    if (_voice.Stream) {
        // Only whole frames are dropped and the fraction is carried over. From 0.25 with step 0.5
        // and 4 output frames, end is 2.25: 2 frames go and 0.25 stays, which keeps the next block
        // continuous. An empty stream does not stop the voice, so frames pushed later are heard.
        const std::int64_t whole = std::int64_t(std::floor(end));
        _voice.Stream->Consume(size_t(whole));
        _voice.Position = end - double(whole);
        return;
    }
    const int length = _voice.Clip->Samples();
    if (end >= double(length)) {
        // Keeps the overshoot, so the loop has no jump: end 103.5 in a clip of 100 frames
        // continues at 3.5.
        if (_voice.Settings.Loop) _voice.Position = std::fmod(end, double(length));
        else {
            _voice.Playing = false;
            _voice.Position = 0.0;
        }
    } else {
        _voice.Position = end;
    }
}

} // namespace audio
