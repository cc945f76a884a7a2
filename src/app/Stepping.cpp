#include "app/Stepping.h"

#include <chrono>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/WorkerPool.h"

namespace app {

bool StepUntil(engine::Engine& _engine, const std::function<bool()>& _done, double _seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_seconds);
    while (!_done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        _engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void StepSettled(engine::Engine& _engine) {
    _engine.GetWorkers().WaitUntilIdle();
    _engine.Step();
}

bool StepSettledUntil(engine::Engine& _engine, const std::function<bool()>& _done, long _maxFrames) {
    for (long frame = 0; !_done(); ++frame) {
        if (frame >= _maxFrames) return false;
        StepSettled(_engine);
    }
    return true;
}

Stepper RealTimeStepper(engine::Engine& _engine, double _seconds) {
    return [&_engine, _seconds](const std::function<bool()>& _done) { return StepUntil(_engine, _done, _seconds); };
}

Stepper SettledStepper(engine::Engine& _engine, long _maxFrames) {
    return [&_engine, _maxFrames](const std::function<bool()>& _done) { return StepSettledUntil(_engine, _done, _maxFrames); };
}

} // namespace app
