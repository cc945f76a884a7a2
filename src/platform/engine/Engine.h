#pragma once
// engine::Engine: owns the scene, the clock, the main-thread queue, the worker pool, the
// routine scheduler, timers and the frame loop. One engine exists at a time and is the
// "current" engine from construction to destruction; construct it on the thread that will
// be the main thread. Destroying it destroys the scene (OnDisable/OnDestroy run).
//
// Frame order (Step):
//   1. main-thread queue        closures posted from any thread
//   2. pending Start calls      behaviours added or enabled since the last frame
//   3. Update
//   4. routines                 next-frame, seconds and condition waits
//   5. tweens and delayed calls systems of phase Animation, then Timers
//   6. LateUpdate
//   7. fixed step               FixedUpdate as often as the fixed step fits, then systems of
//                               phase Physics (contacts) after each fixed step
//   8. rendering, end of frame  systems of phase Render, then EndOfFrame routines
//   9. deferred destroys        objects passed to Destroy this frame are destroyed
// Changes to the scene during a phase take effect as documented in Behaviour.h; structural
// changes that cannot be applied during iteration are deferred, never lost.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/Clock.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Timers.h"

namespace engine {

class Scene;
class WorkerPool;
namespace detail {
class BehaviourList;
class RoutineRunner;
} // namespace detail

enum class FramePhase { Animation, Physics, Render };

// Engine-wide facilities (tweens, physics world, renderer) live as subsystems: created on
// first use, destroyed with the engine after the scene, in reverse order of creation.
class EngineSubsystem {
public:
    virtual ~EngineSubsystem() = default;
};

class Engine {
public:
    struct Settings {
        engine::Clock::Settings Timing;
        size_t WorkerThreads = 0;  // 0: hardware concurrency - 1, at least 2
    };

    Engine();
    explicit Engine(Settings _settings);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    static Engine& Current();         // precondition: an engine exists
    static Engine* TryCurrent();

    Scene& GetScene() { return *scene; }
    Clock& GetClock() { return clock; }
    const Clock& GetClock() const { return clock; }
    MainThreadQueue& GetQueue() { return queue; }
    WorkerPool& GetWorkers();
    Timers& GetTimers() { return timers; }

    // Schedules a call on the engine clock (scaled time), owned by nobody.
    Timers::Id Schedule(double _delay, std::function<void()> _call);

    // Systems plug into the frame at a phase; lower order runs first. Returns an id for removal.
    using SystemId = uint64_t;
    SystemId AddSystem(FramePhase _phase, int _order, std::function<void()> _run);
    void RemoveSystem(SystemId _id);

    void Step();                                  // one frame
    void StepFrames(int _count);
    void StepSeconds(double _seconds);            // frames until the clock advanced this much
    // Real-time loop (or stepped without sleeping) until Quit is asked or _until says stop.
    void Run(const std::function<bool()>& _until = {});
    void Quit() { quitRequested = true; }
    bool IsQuitRequested() const { return quitRequested; }

    // Application focus and pause, forwarded to every active-and-enabled behaviour.
    void SetApplicationFocus(bool _hasFocus);
    void SetApplicationPause(bool _paused);

    template <class T>
    T& GetSubsystem() {
        static_assert(std::is_base_of_v<EngineSubsystem, T>);
        for (auto& [type, subsystem] : subsystems)
            if (type == std::type_index(typeid(T))) return static_cast<T&>(*subsystem);
        auto created = std::make_unique<T>(*this);
        T& ref = *created;
        subsystems.emplace_back(std::type_index(typeid(T)), std::move(created));
        return ref;
    }
    template <class T>
    T* FindSubsystem() {
        for (auto& [type, subsystem] : subsystems)
            if (type == std::type_index(typeid(T))) return static_cast<T*>(subsystem.get());
        return nullptr;
    }

    bool IsInFixedStep() const { return inFixedStep; }
    bool IsInFrame() const { return inFrame; }

    // Engine-internal collaborators.
    detail::RoutineRunner& Routines() { return *routines; }
    detail::BehaviourList& UpdateList() { return *updateList; }
    detail::BehaviourList& LateUpdateList() { return *lateUpdateList; }
    detail::BehaviourList& FixedUpdateList() { return *fixedUpdateList; }

private:
    struct System {
        SystemId Id;
        FramePhase Phase;
        int Order;
        std::function<void()> Run;
    };
    void RunSystems(FramePhase _phase);

    Settings settings;
    Clock clock;
    MainThreadQueue queue;
    Timers timers;
    std::unique_ptr<detail::BehaviourList> updateList, lateUpdateList, fixedUpdateList;
    std::unique_ptr<detail::RoutineRunner> routines;
    std::unique_ptr<WorkerPool> workers;
    std::unique_ptr<Scene> scene;
    std::vector<System> systems;
    std::vector<std::pair<std::type_index, std::unique_ptr<EngineSubsystem>>> subsystems;
    SystemId nextSystemId = 1;
    double fixedAccumulator = 0.0;
    bool inFixedStep = false;
    bool inFrame = false;
    bool quitRequested = false;
};

} // namespace engine
