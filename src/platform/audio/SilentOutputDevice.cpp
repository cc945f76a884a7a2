/*
 * Runs the mix without a sound card. A thread compares the frames the steady clock calls for with
 * those already pulled, and pulls the difference into a buffer that the next block overwrites.
 */
#include "platform/audio/SilentOutputDevice.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace audio {

namespace {
constexpr std::uint64_t maxBlockFrames = 1024;
}

SilentOutputDevice::~SilentOutputDevice() { Stop(); }

bool SilentOutputDevice::Start(int _sampleRate, int _channels, MixPull _pull, std::string&) {
    Stop();
    framesPulled = 0;
    running = true;
    thread = std::thread([this, _sampleRate, _channels, pull = std::move(_pull)] { Run(_sampleRate, _channels, pull); });
    return true;
}

void SilentOutputDevice::Stop() {
    running = false;
    if (thread.joinable()) thread.join();
}

void SilentOutputDevice::Run(int _sampleRate, int _channels, MixPull _pull) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<float> block(maxBlockFrames * size_t(_channels));
    std::uint64_t pulled = 0;
    while (running) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Counted from the start, not the last wake, so late sleeps do not add up. At 48000 Hz,
        // 0.05 s makes 2400 frames due, pulled as 1024, 1024 and 352.
        const auto due = std::uint64_t(elapsed * _sampleRate);
        // Testing running here lets Stop cut a long backlog short.
        while (pulled < due && running) {
            const std::uint64_t frames = std::min(due - pulled, maxBlockFrames);
            _pull(block.data(), size_t(frames));
            pulled += frames;
            framesPulled = pulled;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace audio
