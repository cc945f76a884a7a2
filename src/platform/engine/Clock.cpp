/*
 * Advances the frame count and both times once per BeginFrame and works out when the next frame is
 * due. Scaled time is a sum of scaled steps, so a new time scale affects later frames without
 * making the time jump. The first frame has a step of 0 in both modes.
 */
#include "platform/engine/Clock.h"

#include <algorithm>
#include <thread>

namespace engine {

Clock::Clock(Settings _settings)
    : settings(_settings), startReal(SteadyClock::now()), lastFrameReal(startReal) {}

void Clock::BeginFrame() {
    double step;
    if (settings.Mode == ClockMode::Stepped) {
        step = frameCount == 0 ? 0.0 : settings.StepSeconds;
    } else {
        const auto now = SteadyClock::now();
        step = frameCount == 0 ? 0.0 : std::chrono::duration<double>(now - lastFrameReal).count();
        // With the default maximum, a 2 s stall counts as 1/3 s; lastFrameReal still moves to now,
        // so the rest is never caught up.
        step = std::min(step, settings.MaximumDeltaTime);
        lastFrameReal = now;
    }
    ++frameCount;
    unscaledDeltaTime = step;
    unscaledTime += step;
    deltaTime = step * timeScale;
    time += deltaTime;
}

bool Clock::NextFrameDue(SteadyClock::time_point& _due) const {
    if (settings.Mode != ClockMode::RealTime || settings.TargetFrameRate <= 0.0) return false;
    _due = lastFrameReal + std::chrono::duration_cast<SteadyClock::duration>(
                               std::chrono::duration<double>(1.0 / settings.TargetFrameRate));
    return true;
}

double Clock::RealtimeSinceStartup() const {
    if (settings.Mode == ClockMode::Stepped)
        return unscaledTime;
    return std::chrono::duration<double>(SteadyClock::now() - startReal).count();
}

} // namespace engine
