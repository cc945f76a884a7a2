/*
 * Forwards each call to the clock of the engine that Engine::Current() returns, looked up anew
 * every time, so nothing is cached here. Only DeltaTime chooses between two clock values.
 */
#include "platform/engine/Time.h"

#include "platform/engine/Engine.h"

namespace engine::Time {

int64_t FrameCount() { return Engine::Current().GetClock().FrameCount(); }
double GetTime() { return Engine::Current().GetClock().Time(); }
// IsInFixedStep() decides which step is returned, so code shared by fixed and per-frame updates
// can scale by the same call.
double DeltaTime() {
    Engine& engine = Engine::Current();
    return engine.IsInFixedStep() ? engine.GetClock().FixedDeltaTime() : engine.GetClock().DeltaTime();
}
double UnscaledTime() { return Engine::Current().GetClock().UnscaledTime(); }
double UnscaledDeltaTime() { return Engine::Current().GetClock().UnscaledDeltaTime(); }
double RealtimeSinceStartup() { return Engine::Current().GetClock().RealtimeSinceStartup(); }
double TimeScale() { return Engine::Current().GetClock().TimeScale(); }
void SetTimeScale(double _scale) { Engine::Current().GetClock().SetTimeScale(_scale); }
double FixedDeltaTime() { return Engine::Current().GetClock().FixedDeltaTime(); }

} // namespace engine::Time
