#include "app/Stepping.h"

#include <chrono>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/WorkerPool.h"
#include "platform/net/HttpClient.h"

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

namespace {

// How long a settled frame waits for one HTTP transfer, from its sending; one that takes
// longer (a server that hangs) arrives in real time instead of stopping the run.
constexpr double kTransferSeconds = 20.0;

// Drains only what was queued before the frame: a late completion caught by the drain's
// budget would land a frame early on a fast machine and not on a slow one.
class NoLateCompletions {
public:
    explicit NoLateCompletions(engine::MainThreadQueue& _queue) : queue(_queue), budget(_queue.GetDrainBudget()) {
        queue.SetDrainBudget(std::chrono::milliseconds::zero());
    }
    ~NoLateCompletions() { queue.SetDrainBudget(budget); }
    NoLateCompletions(const NoLateCompletions&) = delete;
    NoLateCompletions& operator=(const NoLateCompletions&) = delete;

private:
    engine::MainThreadQueue& queue;
    std::chrono::milliseconds budget;
};

} // namespace

void StepSettled(engine::Engine& _engine) {
    if (auto* client = _engine.FindSubsystem<http::Client>()) client->WaitForTransfers(kTransferSeconds);
    _engine.GetWorkers().WaitUntilIdle();
    NoLateCompletions drainOnlyWhatIsQueued(_engine.GetQueue());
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
