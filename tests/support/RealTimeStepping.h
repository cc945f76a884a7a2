#pragma once
// Steps a stepped engine while network completions (which arrive in real time) come in:
// frames until _done() holds, false when _realSeconds of real time passed first.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/engine/Engine.h"

namespace tessel_test {

inline bool StepUntilInRealTime(engine::Engine& _engine, const std::function<bool()>& _done, double _realSeconds = 5.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(_realSeconds);
    while (!_done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        _engine.Step();
        if (!_done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tessel_test
