#pragma once
// How the viewer's parts step the engine.
//  - Real time: network and catalog work runs on other threads; StepUntil steps frames with
//    a short sleep between them until a condition holds or a real-time bound passes.
//  - Settled: before each frame the HTTP client's transfers and the engine's workers are
//    waited for (in real time), and the frame's drain runs only what was queued before it,
//    so a frame sees every request and piece of background work started before it. Frame
//    counts then depend on the work, not on the machine's or the server's speed (scripted
//    tours compare runs frame by frame). Other threads (WebSocket, recorder, video, the
//    built-in browser) still run in real time.
#include <functional>

namespace engine {
class Engine;
}

namespace app {

// Steps frames until _done holds; false when the bound passed first.
using Stepper = std::function<bool(const std::function<bool()>& _done)>;

// False when _seconds of real time passed before _done held.
bool StepUntil(engine::Engine& _engine, const std::function<bool()>& _done, double _seconds);

// One frame after the HTTP transfers ended (each waited for up to 20 s) and the workers went idle.
void StepSettled(engine::Engine& _engine);
// Settled frames until _done holds; false when _maxFrames were stepped first.
bool StepSettledUntil(engine::Engine& _engine, const std::function<bool()>& _done, long _maxFrames);

Stepper RealTimeStepper(engine::Engine& _engine, double _seconds);
Stepper SettledStepper(engine::Engine& _engine, long _maxFrames);

} // namespace app
