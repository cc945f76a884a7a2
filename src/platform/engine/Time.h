#pragma once
// engine::Time: the running engine's clock, for code that has no Engine reference.
// During FixedUpdate, DeltaTime() answers the fixed step.
#include <cstdint>

namespace engine::Time {

int64_t FrameCount();
double GetTime();
double DeltaTime();
double UnscaledTime();
double UnscaledDeltaTime();
double RealtimeSinceStartup();
double TimeScale();
void SetTimeScale(double _scale);
double FixedDeltaTime();

} // namespace engine::Time
