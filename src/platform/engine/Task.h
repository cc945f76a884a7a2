#pragma once
// engine::Task<T>: an eager coroutine task, the unit of asynchronous steps.
//
//   engine::Task<int> LoadCount() { std::string text = co_await FetchText(); co_return Parse(text); }
//   engine::Task<> Refresh() { label->SetText(std::to_string(co_await LoadCount())); }
//   Refresh();                                   // fire-and-forget
//
// Threading: task bodies run on the main thread. A task starts when called and runs on the
// caller's thread up to its first suspension. Awaitables that complete elsewhere (TaskSource,
// RunOnWorker, SwitchToMainThread) resume the body through MainThreadQueue::Current(), so after
// a co_await the body is on the main thread again. co_await on a Task resumes the awaiter
// directly when the awaited task finishes on the main thread, else through the queue. A Task
// object is used from one thread at a time, normally the main thread. The queue is the only
// hand-over point: nothing in here takes a lock.
// Failures: an exception leaving the body faults the task; co_await, Get() and Result()
// rethrow it (that observes it). A failure nobody observed is logged once as
// "Unhandled error in an asynchronous step: <what>": when a task whose Task object was dropped
// fails, or when the Task object of a failed task is destroyed without its failure observed.
// Lifetime: the Task object owns the result, not the work. Dropping it before the task finished
// does not cancel the task (fire-and-forget); the frame is freed when the body ends. A task
// waiting on something that never completes is never freed, so awaitables must always complete.
// One awaiter at a time may co_await a Task (a second concurrent co_await is a precondition error).
#include <atomic>
#include <coroutine>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"

namespace engine {

template <class T = void>
class Task;

namespace detail {

// Logs "Unhandled error in an asynchronous step: <what>".
void ReportUnobservedTaskError(const std::exception_ptr& _error) noexcept;
// Resumes _handle now when on the main thread (or without an engine), else posts the resumption.
void ResumeOnMainThread(std::coroutine_handle<> _handle);

class TaskPromiseBase {
public:
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> _self) noexcept {
            return _self.promise().Finish(_self);
        }
        void await_resume() const noexcept {}
    };

    std::suspend_never initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { Error = std::current_exception(); }

    bool IsDone() const noexcept { return continuation.load(std::memory_order_acquire) == FinishedMark(); }
    // Awaiter side: registers the awaiting coroutine. False when the task already finished.
    bool SetContinuation(std::coroutine_handle<> _awaiter) noexcept {
        void* expected = nullptr;
        return continuation.compare_exchange_strong(expected, _awaiter.address(), std::memory_order_acq_rel,
                                                    std::memory_order_acquire);
    }
    // Owner side: the Task object lets go. True when the body already finished: the owner then
    // destroys the frame; otherwise the body destroys it when it finishes.
    bool ReleaseOwner() noexcept { return released.exchange(true, std::memory_order_acq_rel); }

    std::exception_ptr Error;
    bool Observed = false;

private:
    static void* FinishedMark() noexcept {
        static char mark;
        return &mark;
    }
    std::coroutine_handle<> Finish(std::coroutine_handle<> _self) noexcept;

    std::atomic<void*> continuation{nullptr};  // null, the awaiter's frame, or FinishedMark()
    std::atomic<bool> released{false};
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    Task<T> get_return_object() noexcept;
    template <class U = T>  // the default lets `co_return {...};` build a T
        requires std::is_convertible_v<U&&, T>
    void return_value(U&& _value) {
        Value.emplace(std::forward<U>(_value));
    }
    std::optional<T> Value;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

} // namespace detail

template <class T>
class Task {
    static_assert(!std::is_reference_v<T>, "Task<T&> is not supported; return a pointer or a Ref");

public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() noexcept = default;  // empty: not a task
    Task(Task&& _other) noexcept : handle(std::exchange(_other.handle, {})) {}
    Task& operator=(Task&& _other) noexcept {
        if (this != &_other) {
            Release();
            handle = std::exchange(_other.handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    bool IsValid() const noexcept { return static_cast<bool>(handle); }
    bool IsDone() const noexcept { return handle && handle.promise().IsDone(); }
    bool IsFaulted() const noexcept { return IsDone() && handle.promise().Error != nullptr; }

    // The result of a finished task; rethrows its failure. Precondition: IsDone().
    std::add_lvalue_reference_t<T> Get() & {
        promise_type& p = Finished("Task::Get");
        p.Observed = true;
        if (p.Error) std::rethrow_exception(p.Error);
        if constexpr (!std::is_void_v<T>) return *p.Value;
    }
    T Get() && {
        promise_type& p = Finished("Task::Get");
        p.Observed = true;
        if (p.Error) std::rethrow_exception(p.Error);
        if constexpr (!std::is_void_v<T>) return std::move(*p.Value);
    }
    std::add_lvalue_reference_t<T> Result() & { return Get(); }
    T Result() && { return std::move(*this).Get(); }
    // The failure of a finished task (null when it succeeded); observes it.
    std::exception_ptr Exception() {
        promise_type& p = Finished("Task::Exception");
        p.Observed = true;
        return p.Error;
    }

    class Awaiter {
    public:
        explicit Awaiter(Handle _handle) noexcept : handle(_handle) {}
        bool await_ready() const {
            if (!handle) throw PreconditionError("co_await on an empty Task");
            return handle.promise().IsDone();
        }
        bool await_suspend(std::coroutine_handle<> _awaiter) const {
            if (handle.promise().SetContinuation(_awaiter)) return true;
            if (!handle.promise().IsDone())
                throw PreconditionError("co_await on a Task another coroutine is already awaiting");
            return false;
        }

    protected:
        promise_type& Observe() const {
            promise_type& p = handle.promise();
            p.Observed = true;
            if (p.Error) std::rethrow_exception(p.Error);
            return p;
        }
        Handle handle;
    };
    struct LvalueAwaiter : Awaiter {
        using Awaiter::Awaiter;
        std::add_lvalue_reference_t<T> await_resume() const {
            [[maybe_unused]] promise_type& p = this->Observe();
            if constexpr (!std::is_void_v<T>) return *p.Value;
        }
    };
    struct RvalueAwaiter : Awaiter {
        using Awaiter::Awaiter;
        T await_resume() const {
            [[maybe_unused]] promise_type& p = this->Observe();
            if constexpr (!std::is_void_v<T>) return std::move(*p.Value);
        }
    };
    LvalueAwaiter operator co_await() & noexcept { return LvalueAwaiter(handle); }
    RvalueAwaiter operator co_await() && noexcept { return RvalueAwaiter(handle); }

    template <class U>
        requires(!std::is_void_v<T> && std::is_convertible_v<U &&, T>)
    static Task FromResult(U&& _value) {
        co_return std::forward<U>(_value);
    }
    static Task Completed()
        requires std::is_void_v<T>
    {
        co_return;
    }
    static Task FromException(std::exception_ptr _error) {
        if (!_error) throw PreconditionError("Task::FromException needs an exception");
        return Failed(std::move(_error));
    }

private:
    friend promise_type;
    explicit Task(Handle _handle) noexcept : handle(_handle) {}

    // The rethrow sits in the body, not in an awaiter: GCC 12 frees an exception_ptr moved into
    // a co_await operand too early when await_resume rethrows it.
    static Task Failed(std::exception_ptr _error) {
        std::rethrow_exception(_error);
        co_await std::suspend_never{};
    }

    promise_type& Finished(const char* _api) const {
        if (!handle) throw PreconditionError(std::string(_api) + " on an empty Task");
        if (!handle.promise().IsDone())
            throw PreconditionError(std::string(_api) + " on a Task that has not finished; co_await it instead");
        return handle.promise();
    }

    void Release() noexcept {
        if (!handle) return;
        promise_type& p = handle.promise();
        if (p.ReleaseOwner()) {
            if (p.Error && !p.Observed) detail::ReportUnobservedTaskError(p.Error);
            handle.destroy();
        }
        handle = {};
    }

    Handle handle;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(Task<T>::Handle::from_promise(*this));
}
inline Task<void> detail::TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(Task<void>::Handle::from_promise(*this));
}

// co_await SwitchToMainThread(): continues at once on the main thread, else posts the
// continuation to the main-thread queue (the body resumes when the queue drains).
struct MainThreadAwaiter {
    bool await_ready() const noexcept { return IsMainThread(); }
    void await_suspend(std::coroutine_handle<> _self) const { detail::ResumeOnMainThread(_self); }
    void await_resume() const noexcept {}
};
inline MainThreadAwaiter SwitchToMainThread() noexcept { return {}; }

} // namespace engine
