#pragma once
// engine::Clock: the engine's time. Two modes: RealTime (frames paced to a target rate,
// delta from the wall clock, clamped to MaximumDeltaTime) and Stepped (every frame advances
// a fixed step without sleeping; tests and scripted tours). Every time-based facility reads
// this clock, so stepped runs are deterministic. In stepped mode the "real" time is the sum
// of unscaled steps, for the same reason.
#include <chrono>
#include <cstdint>

namespace engine {

enum class ClockMode { RealTime, Stepped };

class Clock {
public:
    struct Settings {
        ClockMode Mode = ClockMode::Stepped;
        double StepSeconds = 1.0 / 60.0;      // stepped mode
        double TargetFrameRate = 60.0;        // real-time mode; <= 0 runs unpaced
        double FixedDeltaTime = 0.02;
        double MaximumDeltaTime = 1.0 / 3.0;  // real-time mode clamps long frames
    };

    explicit Clock(Settings _settings);

    // Starts a new frame: advances frame count and times. Called by the engine only.
    void BeginFrame();
    // When the next frame is due: real-time mode with a target rate only (otherwise the
    // next frame may start at once and this returns false).
    bool NextFrameDue(std::chrono::steady_clock::time_point& _due) const;

    ClockMode Mode() const { return settings.Mode; }
    int64_t FrameCount() const { return frameCount; }
    double Time() const { return time; }
    double DeltaTime() const { return deltaTime; }
    double UnscaledTime() const { return unscaledTime; }
    double UnscaledDeltaTime() const { return unscaledDeltaTime; }
    double RealtimeSinceStartup() const;
    double TimeScale() const { return timeScale; }
    void SetTimeScale(double _scale) { timeScale = _scale < 0.0 ? 0.0 : _scale; }
    double FixedDeltaTime() const { return settings.FixedDeltaTime; }
    double StepSeconds() const { return settings.StepSeconds; }
    const Settings& GetSettings() const { return settings; }

private:
    using SteadyClock = std::chrono::steady_clock;
    Settings settings;
    SteadyClock::time_point startReal;
    SteadyClock::time_point lastFrameReal;
    int64_t frameCount = 0;
    double time = 0.0;
    double deltaTime = 0.0;
    double unscaledTime = 0.0;
    double unscaledDeltaTime = 0.0;
    double timeScale = 1.0;
};

} // namespace engine
