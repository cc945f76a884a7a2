#pragma once
// Network and catalog work runs in real time on other threads: the viewer's parts step the
// engine frame by frame, with a short sleep between frames, until their condition holds.
#include <functional>

namespace engine {
class Engine;
}

namespace app {

// False when _seconds of real time passed before _done held.
bool StepUntil(engine::Engine& _engine, const std::function<bool()>& _done, double _seconds);

} // namespace app
