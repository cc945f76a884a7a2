#include "app/Stepping.h"

#include <chrono>
#include <thread>

#include "platform/engine/Engine.h"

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

} // namespace app
