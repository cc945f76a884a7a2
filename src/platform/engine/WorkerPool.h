#pragma once
// engine::WorkerPool: a fixed set of worker threads running posted work, first in first out
// (with several workers, items run concurrently and finish in any order).
// Threading: Post from any thread. Work runs on a worker and must never touch scene objects,
// components or anything else that belongs to the main thread: hand results back with
// MainThreadQueue::Post, or use RunOnWorker, which completes a Task on the main thread.
// Work that throws is logged ("Unhandled exception in a worker task: <what>"); the worker
// goes on with the next item.
// Lifetime: destruction runs all queued work (also work that queued work posts) and joins the
// threads. Destroy the pool from a thread that is not one of its workers, and before the
// main-thread queue that RunOnWorker completions are posted to.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Task.h"
#include "platform/engine/TaskSource.h"

namespace engine {

class WorkerPool {
public:
    // _threads == 0: DefaultThreadCount().
    explicit WorkerPool(size_t _threads = 0);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Precondition: _work is not empty.
    void Post(std::function<void()> _work);

    size_t ThreadCount() const { return threads.size(); }
    // Blocks until nothing is queued or running (work posted meanwhile is waited for too).
    // Stepped runs call it between frames so that a frame sees all earlier background work
    // and frame counts do not depend on the machine's speed. Not from a worker.
    void WaitUntilIdle();
    // max(2, hardware threads - 1).
    static size_t DefaultThreadCount();

private:
    void RunWorker();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    size_t running = 0;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> threads;
};

// Runs _work on a worker of _pool; the returned task completes on the main thread with
// _work's result or its exception. Call on the main thread. _work may be move-only; it runs
// off the main thread, so it must not touch scene objects.
template <class F>
auto RunOnWorker(WorkerPool& _pool, F&& _work) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    TaskSource<R> source;
    Task<R> task = source.GetTask();
    // std::function needs a copyable closure; the work itself is shared, not copied.
    auto work = std::make_shared<std::decay_t<F>>(std::forward<F>(_work));
    _pool.Post([source, work]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                (*work)();
                source.SetResult();
            } else {
                source.SetResult((*work)());
            }
        } catch (...) {
            source.SetException(std::current_exception());
        }
    });
    return task;
}

} // namespace engine
