#include "platform/engine/Task.h"

#include <string>

#include "platform/engine/Log.h"

namespace engine::detail {

void ReportUnobservedTaskError(const std::exception_ptr& _error) noexcept {
    std::string what;
    try {
        std::rethrow_exception(_error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown error";
    }
    try {
        Log::Error("Unhandled error in an asynchronous step: " + what);
    } catch (...) {
        // Reporting runs in destructors and at the end of coroutine bodies: never throw from there.
    }
}

void ResumeOnMainThread(std::coroutine_handle<> _handle) {
    MainThreadQueue* queue = MainThreadQueue::Current();
    if (queue == nullptr || queue->IsMainThread()) {
        _handle.resume();
        return;
    }
    queue->Post([_handle] { _handle.resume(); });
}

std::coroutine_handle<> TaskPromiseBase::Finish(std::coroutine_handle<> _self) noexcept {
    void* awaiter = continuation.exchange(FinishedMark(), std::memory_order_acq_rel);
    if (released.exchange(true, std::memory_order_acq_rel)) {
        // The Task object is gone: nobody can observe the outcome any more. Any registered
        // awaiter went with it (an awaiter holds the Task it awaits).
        if (Error) ReportUnobservedTaskError(Error);
        _self.destroy();
        return std::noop_coroutine();
    }
    // The Task object destroys the frame from here on; *this may be gone once the awaiter runs.
    if (awaiter == nullptr) return std::noop_coroutine();
    std::coroutine_handle<> next = std::coroutine_handle<>::from_address(awaiter);
    MainThreadQueue* queue = MainThreadQueue::Current();
    if (queue == nullptr || queue->IsMainThread()) return next;
    queue->Post([next] { next.resume(); });
    return std::noop_coroutine();
}

} // namespace engine::detail
