/*
 * Collects closures from any thread and runs them on the main thread. Post marks each entry by
 * where it came from, because Drain starts with everything queued, while its extra passes and
 * WaitForOthersUntil take only entries from other threads. Batches are taken under the mutex and
 * run without it, so a closure may itself post.
 */
#include "platform/engine/MainThread.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/detail/Guarded.h"

namespace engine {
namespace {
std::atomic<MainThreadQueue*> currentQueue{nullptr};
}

MainThreadQueue::MainThreadQueue() : mainThread(std::this_thread::get_id()) {}

void MainThreadQueue::Post(std::function<void()> _fn) {
    const bool fromMain = IsMainThread();
    {
        std::lock_guard lock(mutex);
        pending.push_back(Entry{std::move(_fn), fromMain});
        if (!fromMain) ++othersPending;
    }
    // Only entries from other threads can end the wait in WaitForOthersUntil, so main-thread posts
    // wake nobody. Notifying after the unlock spares the woken thread a wait on the mutex.
    if (!fromMain) posted.notify_one();
}

size_t MainThreadQueue::Run(std::vector<Entry>& _entries) {
    const size_t count = _entries.size();
    for (auto& entry : _entries) {
        try {
            entry.Fn();
        } catch (...) {
            detail::LogUnhandled("a main-thread closure");
        }
    }
    _entries.clear();
    return count;
}

void MainThreadQueue::TakeFromOthers(std::vector<Entry>& _into) {
    // Caller holds the mutex.
    if (othersPending == 0) return;
    // Stable, so both groups keep their posting order. From main1, other1, main2, other2 the batch
    // gets other1, other2, and main1, main2 stay pending.
    auto firstMain = std::stable_partition(pending.begin(), pending.end(), [](const Entry& _e) { return !_e.FromMain; });
    _into.insert(_into.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(firstMain));
    pending.erase(pending.begin(), firstMain);
    othersPending = 0;
}

size_t MainThreadQueue::Drain() {
    {
        std::lock_guard lock(mutex);
        // Run left this vector empty, so the swap empties pending and reuses the old storage.
        running.swap(pending);
        othersPending = 0;
    }
    size_t count = Run(running);
    // Completions that arrived meanwhile from other threads, for at most the budget; the
    // main-thread posts made by the closures above wait for the next frame.
    if (drainBudget <= std::chrono::milliseconds::zero()) return count;
    // The budget is checked between batches only, so a batch that has begun runs to its end even
    // when that takes longer.
    const auto until = SteadyClock::now() + drainBudget;
    do {
        {
            std::lock_guard lock(mutex);
            TakeFromOthers(running);
        }
        if (running.empty()) break;
        count += Run(running);
    } while (SteadyClock::now() < until);
    return count;
}

size_t MainThreadQueue::WaitForOthersUntil(SteadyClock::time_point _deadline, const std::function<bool()>& _stop) {
    size_t count = 0;
    std::vector<Entry> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // Entries already waiting are taken at once, even past the deadline. False means the
            // deadline came with none.
            if (!posted.wait_until(lock, _deadline, [&] { return othersPending > 0; })) return count;
            TakeFromOthers(batch);
        }
        count += Run(batch);
        if (_stop && _stop()) return count;
    }
}

size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex);
    return pending.size();
}

MainThreadQueue* MainThreadQueue::Current() { return currentQueue.load(std::memory_order_acquire); }
void MainThreadQueue::SetCurrent(MainThreadQueue* _queue) { currentQueue.store(_queue, std::memory_order_release); }

bool IsMainThread() {
    MainThreadQueue* queue = MainThreadQueue::Current();
    // Without a current queue every thread counts as the main one, so RequireMainThread passes
    // when no engine exists.
    return queue == nullptr || queue->IsMainThread();
}

void RequireMainThread(std::string_view _api) {
    if (!IsMainThread())
        throw PreconditionError(std::string(_api) +
                                " must be called on the main thread; post the call with engine::MainThreadQueue::Post instead");
}

} // namespace engine
