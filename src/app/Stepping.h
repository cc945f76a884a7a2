#pragma once
// How the viewer's parts step the engine.
//  - Real time: network and catalog work runs on other threads; StepUntil steps frames with
//    a short sleep between them until a condition holds or a real-time bound passes.
//  - Settled: before each frame the engine's workers are waited for until idle, so a frame
//    sees every piece of background work started before it. Frame counts then depend on the
//    work, not on the machine's speed (scripted tours compare runs frame by frame). Only
//    for work that runs on the engine's workers (local catalogs, not the network).
#include <functional>

namespace engine {
class Engine;
}

namespace app {

// Steps frames until _done holds; false when the bound passed first.
using Stepper = std::function<bool(const std::function<bool()>& _done)>;

// False when _seconds of real time passed before _done held.
bool StepUntil(engine::Engine& _engine, const std::function<bool()>& _done, double _seconds);

// One frame after the workers went idle.
void StepSettled(engine::Engine& _engine);
// Settled frames until _done holds; false when _maxFrames were stepped first.
bool StepSettledUntil(engine::Engine& _engine, const std::function<bool()>& _done, long _maxFrames);

Stepper RealTimeStepper(engine::Engine& _engine, double _seconds);
Stepper SettledStepper(engine::Engine& _engine, long _maxFrames);

} // namespace app
