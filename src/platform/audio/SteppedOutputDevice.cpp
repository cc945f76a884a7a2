/*
 * Turns the engine clock into a count of frames owed since the first call and pulls them into a
 * scratch block, whose samples go no further.
 */
#include "platform/audio/SteppedOutputDevice.h"

#include <algorithm>
#include <cmath>

namespace audio {

bool SteppedOutputDevice::Start(int _sampleRate, int _channels, MixPull _pull, std::string&) {
    pull = std::move(_pull);
    sampleRate = _sampleRate;
    channels = _channels;
    startTime.reset();
    pulled = 0;
    block.assign(MaxBlockFrames * size_t(_channels), 0.f);
    return true;
}

void SteppedOutputDevice::Stop() { pull = nullptr; }

void SteppedOutputDevice::OnEngineFrame(double _unscaledTime) {
    if (!pull) return;
    // The first call only sets the origin, so it owes nothing.
    if (!startTime) startTime = _unscaledTime;
    // Counting from the origin instead of summing per-call steps keeps rounding errors from piling
    // up: at 48000 Hz, calls 1/60 s apart reach totals of 800, 1600 and 2400.
    const auto due = std::uint64_t(std::llround((_unscaledTime - *startTime) * sampleRate));
    while (pulled < due) {
        const std::uint64_t frames = std::min<std::uint64_t>(due - pulled, MaxBlockFrames);
        pull(block.data(), size_t(frames));
        pulled += frames;
    }
}

} // namespace audio
