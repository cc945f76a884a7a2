/*
 * Builds and tears down the engine and drives its frames. StepFrames, StepSeconds and Run all
 * advance time through Step, which takes one frame in a fixed order through the queue, scene,
 * behaviour lists, routines, timers and the systems kept in one sorted vector. The constructor
 * claims a process-wide slot that Current and TryCurrent read, and the destructor gives it back as
 * its last act.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WorkerPool.h"
#include "platform/engine/detail/BehaviourList.h"
#include "platform/engine/detail/Guarded.h"
#include "platform/engine/detail/RoutineRunner.h"

namespace engine {
namespace {
std::atomic<Engine*> currentEngine{nullptr};
using detail::Guarded;

const char* PhaseName(FramePhase _phase) {
    switch (_phase) {
    case FramePhase::Animation: return "Animation";
    case FramePhase::Physics: return "Physics";
    case FramePhase::Render: return "Render";
    }
    return "?";
}

// Clears a frame flag on every way out of its scope, so a failure cannot leave the engine
// believing it is still inside a frame.
class FlagScope {
public:
    explicit FlagScope(bool& _flag) : flag(_flag) { flag = true; }
    // Writes false rather than the earlier value, so two scopes on the same flag must not nest.
    // For inFrame, the check at the top of Step ensures that.
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag;
};
} // namespace

Engine::Engine() : Engine(Settings{}) {}

Engine::Engine(Settings _settings)
    : settings(_settings),
      clock(_settings.Timing),
      updateList(std::make_unique<detail::BehaviourList>(0)),
      lateUpdateList(std::make_unique<detail::BehaviourList>(1)),
      fixedUpdateList(std::make_unique<detail::BehaviourList>(2)),
      routines(std::make_unique<detail::RoutineRunner>()) {
    Engine* expected = nullptr;
    // Claims the slot only when it is null. A throw here skips the destructor, so the first
    // engine's slot and current queue stay as they were.
    if (!currentEngine.compare_exchange_strong(expected, this))
        throw PreconditionError("An engine already exists; destroy it before creating another");
    MainThreadQueue::SetCurrent(&queue);
    scene = std::make_unique<Scene>(*this);
}

Engine::~Engine() {
    // Objects go first, while the scene pointer, subsystems, routines and queue still exist for
    // code that runs during their destruction.
    scene->DestroyAll();
    scene.reset();
    while (!subsystems.empty()) subsystems.pop_back();
    routines.reset();
    workers.reset();  // finishes queued work; its completions land in the queue below
    queue.Drain();
    MainThreadQueue::SetCurrent(nullptr);
    currentEngine.store(nullptr);
}

Engine& Engine::Current() {
    Engine* engine = currentEngine.load(std::memory_order_acquire);
    if (!engine) throw PreconditionError("No engine is running; create an engine::Engine first");
    return *engine;
}

Engine* Engine::TryCurrent() { return currentEngine.load(std::memory_order_acquire); }

WorkerPool& Engine::GetWorkers() {
    if (!workers) workers = std::make_unique<WorkerPool>(settings.WorkerThreads);  // 0: the pool's default
    return *workers;
}

Timers::Id Engine::Schedule(double _delay, std::function<void()> _call) {
    RequireMainThread("engine::Engine::Schedule");
    return timers.Schedule(clock.Time(), _delay, 0.0, std::move(_call));
}

Engine::SystemId Engine::AddSystem(FramePhase _phase, int _order, std::function<void()> _run) {
    const SystemId id = nextSystemId++;
    System system{id, _phase, _order, std::move(_run)};
    // upper_bound places a new system after those with the same phase and order, so ties keep the
    // order they were added in. With Animation orders 0, 5, 5, a new 5 goes to index 3 and a new 3
    // to index 1.
    auto at = std::upper_bound(systems.begin(), systems.end(), system, [](const System& _a, const System& _b) {
        return std::pair(_a.Phase, _a.Order) < std::pair(_b.Phase, _b.Order);
    });
    systems.insert(at, std::move(system));
    return id;
}

void Engine::RemoveSystem(SystemId _id) {
    for (System& s : systems)
        if (s.Id == _id) s.Run = nullptr;  // compacted after the phase; may be called from a system
}

void Engine::RunSystems(FramePhase _phase) {
    for (size_t i = 0; i < systems.size(); ++i)
        if (systems[i].Phase == _phase && systems[i].Run) {
            // A system that removes itself sets the stored Run to null, and an insert can move the
            // vector's elements, so the function being called has to be a separate copy.
            auto run = systems[i].Run;  // a system may add or remove systems
            const int order = systems[i].Order;
            detail::CallbackScope scope;
            try {
                run();
            } catch (...) {
                detail::LogUnhandled(std::string("a system of phase ") + PhaseName(_phase) + " (order " + std::to_string(order) +
                           ")");
            }
        }
    systems.erase(std::remove_if(systems.begin(), systems.end(), [](const System& _s) { return !_s.Run; }),
                  systems.end());
}

void Engine::Step() {
    RequireMainThread("engine::Engine::Step");
    // Checked before FlagScope is built, because that scope's destructor would clear the flag
    // while the outer frame is still running.
    if (inFrame) throw PreconditionError("engine::Engine::Step called from inside a frame");
    FlagScope frameScope(inFrame);
    clock.BeginFrame();
    const int64_t frame = clock.FrameCount();

    queue.Drain();
    scene->RunPendingStarts();
    updateList->ForEach([](Behaviour& _b) { Guarded(_b, "Update", [&] { _b.Update(); }); });
    routines->RunFrame(frame, clock.Time());
    RunSystems(FramePhase::Animation);
    timers.Run(clock.Time());
    lateUpdateList->ForEach([](Behaviour& _b) { Guarded(_b, "LateUpdate", [&] { _b.LateUpdate(); }); });

    // Unused time carries over to the next frame. With a step of 0.02 and two frames of 0.05, the
    // first runs 2 fixed steps and keeps 0.01, the second reaches 0.06 and runs 3.
    fixedAccumulator += clock.DeltaTime();
    // A step of zero or less skips the loop, since subtracting it could never use up the
    // accumulator.
    const double fixedStep = clock.FixedDeltaTime();
    // A small tolerance keeps 0.02 s steps from slipping by one on rounding.
    while (fixedStep > 0.0 && fixedAccumulator + 1e-9 >= fixedStep) {
        fixedAccumulator -= fixedStep;
        FlagScope fixedScope(inFixedStep);
        fixedUpdateList->ForEach([](Behaviour& _b) { Guarded(_b, "FixedUpdate", [&] { _b.FixedUpdate(); }); });
        RunSystems(FramePhase::Physics);
    }

    RunSystems(FramePhase::Render);
    routines->RunEndOfFrame(frame);
    scene->FlushDestroys();
}

void Engine::StepFrames(int _count) {
    for (int i = 0; i < _count; ++i) Step();
}

void Engine::StepSeconds(double _seconds) {
    // The 1e-9 keeps rounding in the summed frame times from costing an extra frame. The loop
    // tests afterwards, so even zero seconds runs one frame.
    const double end = clock.UnscaledTime() + _seconds - 1e-9;
    do {
        Step();
    } while (clock.UnscaledTime() < end && !quitRequested);
}

void Engine::Run(const std::function<bool()>& _until) {
    // _until is asked before each frame, so Run may return without stepping. Nothing resets a quit
    // request, so a later Run returns at once.
    while (!quitRequested && !(_until && _until())) {
        Step();
        // Completions from other threads run while the loop waits, not a frame later.
        std::chrono::steady_clock::time_point due;
        if (clock.NextFrameDue(due))
            queue.WaitForOthersUntil(due, [&] { return quitRequested || (_until && _until()); });
        else
            std::this_thread::yield();  // unpaced: frames back to back, but a loaded machine's other threads first
    }
}

void Engine::SetApplicationFocus(bool _hasFocus) {
    scene->ForEachActiveBehaviour(
        [&](Behaviour& _b) { Guarded(_b, "OnApplicationFocus", [&] { _b.OnApplicationFocus(_hasFocus); }); });
}

void Engine::SetApplicationPause(bool _paused) {
    scene->ForEachActiveBehaviour(
        [&](Behaviour& _b) { Guarded(_b, "OnApplicationPause", [&] { _b.OnApplicationPause(_paused); }); });
}

} // namespace engine
