#pragma once
// The main-thread queue. Any thread may Post; the engine drains the queue at the start of
// each frame on the main thread. Closures posted while draining run in the next frame.
// The main thread is the thread that created the queue (normally the Engine's constructor).
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    MainThreadQueue();
    void Post(std::function<void()> _fn);
    // Runs what was queued before the call; returns the count. Main thread only.
    size_t Drain();
    size_t Pending() const;
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread; }

    // The queue of the running engine; null when no engine exists.
    static MainThreadQueue* Current();
    static void SetCurrent(MainThreadQueue* _queue);

private:
    mutable std::mutex mutex;
    std::vector<std::function<void()>> pending;
    std::vector<std::function<void()>> running;
    std::thread::id mainThread;
};

// True on the main thread of the current engine (and when no engine exists).
bool IsMainThread();

// Throws PreconditionError naming _api when called off the main thread.
void RequireMainThread(std::string_view _api);

} // namespace engine
