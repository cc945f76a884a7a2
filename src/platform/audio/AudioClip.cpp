/*
 * Keeps a buffer of interleaved floats behind one lock and copies frames in and out of it.
 * ReadFrames and WriteFrames stop at the clip's end, while GetData and SetData wrap to its start.
 * Unloading empties the buffer but leaves the frame count, channels and frequency, so an empty
 * buffer is the mark of an unloaded clip, and the accessors test for it under the lock.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/AudioDecoders.h"
#include "platform/engine/Errors.h"

namespace audio {

AudioClip::AudioClip(std::string _name, int _samples, int _channels, int _frequency, std::vector<float> _data)
    : engine::Object(std::move(_name)), samples(_samples), channels(_channels), frequency(_frequency),
      data(std::move(_data)) {
    // Must come before the resize below, where a negative count would turn into a huge size_t.
    if (_samples <= 0 || _channels < 1 || _channels > 8 || _frequency <= 0)
        throw engine::PreconditionError("audio::AudioClip '" + GetName() + "': needs a length > 0, 1 to 8 channels "
                                        "and a frequency > 0 (got " + std::to_string(_samples) + " samples, " +
                                        std::to_string(_channels) + " channels, " + std::to_string(_frequency) + " Hz)");
    // Pads short data with silence and cuts surplus, so the buffer holds exactly samples *
    // channels values, which the bounds in the accessors rely on. Create passes no data and gets
    // its whole silent buffer here: 3 stereo frames become 6 zeros.
    data.resize(size_t(_samples) * size_t(_channels), 0.f);
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string _name, int _lengthSamples, int _channels, int _frequency) {
    return std::make_shared<AudioClip>(std::move(_name), _lengthSamples, _channels, _frequency, std::vector<float>{});
}

engine::Result<std::shared_ptr<AudioClip>> AudioClip::Decode(std::string _name, std::span<const std::uint8_t> _bytes) {
    using R = engine::Result<std::shared_ptr<AudioClip>>;
    auto decoded = DecodeAudio(_bytes);
    if (!decoded) return R::Failure("audio clip '" + _name + "': " + decoded.Error());
    DecodedAudio& pcm = decoded.Value();
    // The division drops an incomplete last frame: 7 stereo values give 3 frames, and the
    // constructor cuts the seventh value.
    const int frames = int(pcm.Samples.size() / size_t(pcm.Channels));
    // Reported as a failure here because the constructor throws on a length of zero.
    if (frames == 0) return R::Failure("audio clip '" + _name + "': has no samples");
    return R::Success(std::make_shared<AudioClip>(std::move(_name), frames, pcm.Channels, pcm.Frequency,
                                                  std::move(pcm.Samples)));
}

int AudioClip::ReadFrames(int _from, float* _out, int _frames) const {
    std::lock_guard lock(mutex);
    if (data.empty() || _from < 0 || _from >= samples || _frames <= 0) return 0;
    // Shortens the block at the clip's end: 20 frames asked from frame 90 of 100 give 10. The rest
    // of _out is left untouched, so the caller must use the returned count.
    const int n = std::min(_frames, samples - _from);
    std::memcpy(_out, data.data() + size_t(_from) * channels, sizeof(float) * size_t(n) * channels);
    return n;
}

int AudioClip::WriteFrames(int _from, const float* _in, int _frames) {
    std::lock_guard lock(mutex);
    if (data.empty() || _from < 0 || _from >= samples || _frames <= 0) return 0;
    const int n = std::min(_frames, samples - _from);
    std::memcpy(data.data() + size_t(_from) * channels, _in, sizeof(float) * size_t(n) * channels);
    return n;
}

bool AudioClip::GetData(std::span<float> _data, int _offsetSamples) const {
    std::lock_guard lock(mutex);
    if (data.empty() || _offsetSamples < 0 || _offsetSamples >= samples) return false;
    size_t at = size_t(_offsetSamples) * channels;
    for (float& value : _data) {
        value = data[at];
        // Wraps value by value, so a span longer than the clip repeats it. In a stereo clip of 4
        // frames, offset 3 with 4 values reads indices 6, 7, 0 and 1.
        if (++at == data.size()) at = 0;
    }
    return true;
}

bool AudioClip::SetData(std::span<const float> _data, int _offsetSamples) {
    std::lock_guard lock(mutex);
    if (data.empty() || _offsetSamples < 0 || _offsetSamples >= samples) return false;
    size_t at = size_t(_offsetSamples) * channels;
    for (float value : _data) {
        data[at] = value;
        // Input longer than the clip wraps onto values written earlier in the same call, so the
        // last ones written stay.
        if (++at == data.size()) at = 0;
    }
    return true;
}

void AudioClip::UnloadAudioData() {
    std::lock_guard lock(mutex);
    // The swap hands the storage to a temporary that frees it; clear() would keep the capacity
    // allocated.
    std::vector<float>().swap(data);
}

void AudioClip::LoadAudioData() {
    std::lock_guard lock(mutex);
    // Only an unloaded clip is filled with zeros; samples still present are kept.
    if (data.empty()) data.assign(size_t(samples) * channels, 0.f);
}

bool AudioClip::IsLoaded() const {
    std::lock_guard lock(mutex);
    return !data.empty();
}

} // namespace audio
