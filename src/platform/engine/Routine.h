#pragma once
// engine::Routine: a frame-stepped coroutine run by a host behaviour.
//
//   engine::Routine Blink(Light* _light) {
//       while (true) { _light->Toggle(); co_await engine::WaitForSeconds(0.5); }
//   }
//   host->StartRoutine(Blink(light));
//
// A routine runs synchronously up to its first wait when started. It may wait for the next
// frame, the end of the frame, seconds of scaled engine time, a condition (checked once a
// frame), or another routine (co_await Child(), which runs inside the same host). Waits
// resume in the frame phase "routines", after Update; EndOfFrame resumes after rendering.
// Stopping (StopRoutine, host disabled or destroyed) drops the routine at its current wait;
// its frame is freed between phases, never while it runs. An exception inside a routine
// ends it and is logged. Main thread only.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace engine {

class Behaviour;

namespace detail {
class BehaviourList;
class RoutineRunner;
struct RoutineState;
enum class RoutineWait : uint8_t { None, NextFrame, Seconds, Condition, EndOfFrame };
} // namespace detail

struct NextFrame {};
struct EndOfFrame {};
struct WaitForSeconds {
    double Seconds;
};
struct WaitUntil {
    std::function<bool()> Condition;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct WaitAwaiter {
        detail::RoutineState* State;
        detail::RoutineWait Kind;
        double Seconds = 0.0;
        std::function<bool()> Condition;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> _self);
        void await_resume() const noexcept {}
    };

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle _self) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::RoutineState* State = nullptr;
        std::coroutine_handle<> Continuation;
        std::exception_ptr Error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { Error = std::current_exception(); }

        WaitAwaiter await_transform(NextFrame) { return {State, detail::RoutineWait::NextFrame, 0.0, {}}; }
        WaitAwaiter await_transform(EndOfFrame) { return {State, detail::RoutineWait::EndOfFrame, 0.0, {}}; }
        WaitAwaiter await_transform(WaitForSeconds _w) { return {State, detail::RoutineWait::Seconds, _w.Seconds, {}}; }
        WaitAwaiter await_transform(WaitUntil _w) {
            return {State, detail::RoutineWait::Condition, 0.0, std::move(_w.Condition)};
        }
        Routine&& await_transform(Routine&& _child) { return static_cast<Routine&&>(_child); }
    };

    Routine(Routine&& _other) noexcept : handle(_other.handle) { _other.handle = {}; }
    Routine& operator=(Routine&& _other) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // Awaiting a child routine from a routine.
    bool await_ready() const noexcept { return !handle || handle.done(); }
    std::coroutine_handle<> await_suspend(Handle _parent) noexcept;
    void await_resume();

private:
    friend class detail::RoutineRunner;
    explicit Routine(Handle _handle) : handle(_handle) {}
    Handle Release() {
        Handle h = handle;
        handle = {};
        return h;
    }
    Handle handle;
};

// Identifies a started routine; stale handles are harmless.
class RoutineHandle {
public:
    RoutineHandle() = default;
    uint64_t Id() const { return id; }
    bool IsValid() const { return id != 0; }
    // True while the routine has neither finished nor been stopped.
    bool IsRunning() const;

private:
    friend class detail::RoutineRunner;
    explicit RoutineHandle(uint64_t _id) : id(_id) {}
    uint64_t id = 0;
};

} // namespace engine
