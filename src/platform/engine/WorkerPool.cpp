/*
 * Runs posted work on threads that share one queue, with the mutex guarding the queue, the running
 * count and the stop flag. Post wakes one worker; a worker takes an item under the lock, runs it
 * unlocked, then signals idle.
 */
#include "platform/engine/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"

namespace engine {

WorkerPool::WorkerPool(size_t _threads) {
    const size_t count = _threads == 0 ? DefaultThreadCount() : _threads;
    threads.reserve(count);
    for (size_t i = 0; i < count; ++i) threads.emplace_back([this] { RunWorker(); });
}

WorkerPool::~WorkerPool() {
    {
        // Set under the lock so that a worker about to sleep cannot miss the change.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void WorkerPool::Post(std::function<void()> _work) {
    if (!_work) throw PreconditionError("WorkerPool::Post: the work is empty");
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(_work));
    }
    wake.notify_one();
}

void WorkerPool::WaitUntilIdle() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return queue.empty() && running == 0; });
}

size_t WorkerPool::DefaultThreadCount() {
    const size_t hardware = std::thread::hardware_concurrency();
    // With 8 hardware threads this gives 7; with 1, or 0 for unknown, it gives 2.
    return std::max<size_t>(2, hardware > 0 ? hardware - 1 : 0);
}

void WorkerPool::RunWorker() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            // Stopping still drains the queue: shutdown finishes queued work.
            if (queue.empty()) return;
            work = std::move(queue.front());
            queue.pop_front();
            // Counted under the same lock as the pop, so WaitUntilIdle never sees an empty queue
            // while an item is in hand.
            ++running;
        }
        try {
            work();
        } catch (const std::exception& e) {
            Log::Error(std::string("Unhandled exception in a worker task: ") + e.what());
        } catch (...) {
            Log::Error("Unhandled exception in a worker task: unknown error");
        }
        work = nullptr;  // its captures go before the pool reads as idle
        {
            std::lock_guard lock(mutex);
            --running;
        }
        idle.notify_all();
    }
}

} // namespace engine
