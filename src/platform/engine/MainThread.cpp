#include "platform/engine/MainThread.h"

#include <atomic>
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
    std::lock_guard lock(mutex);
    pending.push_back(std::move(_fn));
}

size_t MainThreadQueue::Drain() {
    {
        std::lock_guard lock(mutex);
        running.swap(pending);
    }
    const size_t count = running.size();
    for (auto& fn : running) {
        try {
            fn();
        } catch (...) {
            detail::LogUnhandled("a main-thread closure");
        }
    }
    running.clear();
    return count;
}

size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex);
    return pending.size();
}

MainThreadQueue* MainThreadQueue::Current() { return currentQueue.load(std::memory_order_acquire); }
void MainThreadQueue::SetCurrent(MainThreadQueue* _queue) { currentQueue.store(_queue, std::memory_order_release); }

bool IsMainThread() {
    MainThreadQueue* queue = MainThreadQueue::Current();
    return queue == nullptr || queue->IsMainThread();
}

void RequireMainThread(std::string_view _api) {
    if (!IsMainThread())
        throw PreconditionError(std::string(_api) +
                                " must be called on the main thread; post the call with engine::MainThreadQueue::Post instead");
}

} // namespace engine
