#pragma once
// engine::TaskSource<T>: completes a Task<T> from callback-driven work (HTTP completions,
// catalog loads, anything that reports back through a callback).
//
//   engine::Task<Response> Send(Request _request) {
//       engine::TaskSource<Response> source;
//       client.Send(std::move(_request), [source](Response _r) mutable { source.SetResult(std::move(_r)); });
//       return source.GetTask();
//   }
//
// Copies share one completion, so capture the source in callbacks freely.
// Threading: GetTask() on the main thread, once (the Task has a single owner). SetResult and
// SetException may be called from any thread. On the main thread the awaiting task resumes
// before the call returns; elsewhere the completion is posted to MainThreadQueue::Current()
// and the task finishes when the queue drains.
// Completing: the first completion wins. Completing again is a precondition error for
// SetResult/SetException; TrySetResult/TrySetException return false instead, for work where
// two paths may race to complete (a completion against an abort).
// Lifetime: when the last copy goes away without completing, the task fails with
// AbandonedTaskError, so no awaiter waits forever.
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Task.h"

namespace engine {

// The failure of a task whose TaskSource was destroyed without completing it.
class AbandonedTaskError : public std::runtime_error {
public:
    AbandonedTaskError() : std::runtime_error("the task's source was destroyed before completing it") {}
};

namespace detail {

template <class T>
struct TaskSourceState {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    // Any thread: the first completion claims the state.
    std::atomic<bool> Claimed{false};
    // Written once by the claiming thread before it publishes; read on the main thread after.
    std::optional<Stored> Value;
    std::exception_ptr Error;
    // Main thread only.
    bool Published = false;
    bool Taken = false;
    std::coroutine_handle<> Waiter;

    void Publish() {
        Published = true;
        if (std::coroutine_handle<> w = std::exchange(Waiter, {})) w.resume();
    }

    template <class Store>
    bool Complete(const std::shared_ptr<TaskSourceState>& _self, Store&& _store) {
        if (Claimed.exchange(true, std::memory_order_acq_rel)) return false;
        try {
            _store(*this);
        } catch (...) {
            // The value could not be stored (its copy threw): the task fails with that instead.
            Value.reset();
            Error = std::current_exception();
        }
        MainThreadQueue* queue = MainThreadQueue::Current();
        if (queue == nullptr || queue->IsMainThread())
            Publish();
        else
            queue->Post([_self] { _self->Publish(); });
        return true;
    }

    struct Awaiter {
        TaskSourceState* State;
        bool await_ready() const noexcept { return State->Published; }
        void await_suspend(std::coroutine_handle<> _self) const noexcept { State->Waiter = _self; }
        T await_resume() const {
            if (State->Error) std::rethrow_exception(State->Error);
            if constexpr (!std::is_void_v<T>) return std::move(*State->Value);
        }
    };
};

template <class T>
struct TaskSourceOwner {
    std::shared_ptr<TaskSourceState<T>> State = std::make_shared<TaskSourceState<T>>();
    TaskSourceOwner() = default;
    TaskSourceOwner(const TaskSourceOwner&) = delete;
    TaskSourceOwner& operator=(const TaskSourceOwner&) = delete;
    ~TaskSourceOwner() {
        if (State->Claimed.load(std::memory_order_acquire)) return;
        try {
            State->Complete(State, [](TaskSourceState<T>& _s) { _s.Error = std::make_exception_ptr(AbandonedTaskError()); });
        } catch (...) {
            // Out of memory while failing the task: it stays pending rather than crashing teardown.
        }
    }
};

} // namespace detail

template <class T = void>
class TaskSource {
public:
    TaskSource() : owner(std::make_shared<detail::TaskSourceOwner<T>>()) {}

    Task<T> GetTask() {
        RequireMainThread("TaskSource::GetTask");
        State& state = *owner->State;
        if (state.Taken) throw PreconditionError("TaskSource::GetTask: the task was already taken; a Task has one owner");
        state.Taken = true;
        return Wait(owner->State);
    }

    template <class U = T>
        requires(!std::is_void_v<T> && std::is_convertible_v<U &&, T>)
    void SetResult(U&& _value) {
        if (!TrySetResult(std::forward<U>(_value)))
            throw PreconditionError("TaskSource::SetResult: the task was already completed");
    }
    void SetResult()
        requires std::is_void_v<T>
    {
        if (!TrySetResult()) throw PreconditionError("TaskSource::SetResult: the task was already completed");
    }
    void SetException(std::exception_ptr _error) {
        if (!TrySetException(std::move(_error)))
            throw PreconditionError("TaskSource::SetException: the task was already completed");
    }

    template <class U = T>
        requires(!std::is_void_v<T> && std::is_convertible_v<U &&, T>)
    bool TrySetResult(U&& _value) {
        return owner->State->Complete(owner->State, [&](State& _s) { _s.Value.emplace(std::forward<U>(_value)); });
    }
    bool TrySetResult()
        requires std::is_void_v<T>
    {
        return owner->State->Complete(owner->State, [](State& _s) { _s.Value.emplace(true); });
    }
    bool TrySetException(std::exception_ptr _error) {
        if (!_error) throw PreconditionError("TaskSource::SetException needs an exception");
        return owner->State->Complete(owner->State, [&](State& _s) { _s.Error = std::move(_error); });
    }

    // True once a completion was accepted (it may still be on its way to the main thread).
    bool IsCompleted() const { return owner->State->Claimed.load(std::memory_order_acquire); }

private:
    using State = detail::TaskSourceState<T>;

    static Task<T> Wait(std::shared_ptr<State> _state) {
        if constexpr (std::is_void_v<T>) {
            co_await typename State::Awaiter{_state.get()};
        } else {
            co_return co_await typename State::Awaiter{_state.get()};
        }
    }

    std::shared_ptr<detail::TaskSourceOwner<T>> owner;
};

} // namespace engine
