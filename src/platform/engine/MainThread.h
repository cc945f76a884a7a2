#pragma once
// The main-thread queue. Any thread may Post; the engine drains the queue at the start of
// each frame on the main thread, and between frames while its loop waits for the next one.
//  - A closure posted by the main thread waits for the next frame's drain, also when posted
//    while draining: that is how "later frame" completions are made.
//  - A closure posted by another thread (a worker's or HTTP completion) runs as soon as the
//    main thread gets to it: in the drain that is running (bounded by the drain's budget),
//    or between frames when the engine's loop is waiting (WaitForOthersUntil). With a drain
//    budget of zero it waits for the next drain like a main-thread post: stepped runs that
//    must repeat frame by frame set that, since how many late posts a drain catches depends
//    on the machine's speed.
// The main thread is the thread that created the queue (normally the Engine's constructor).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    using SteadyClock = std::chrono::steady_clock;
    // How long a drain goes on running completions that keep arriving from other threads.
    static constexpr std::chrono::milliseconds DrainBudget{4};

    MainThreadQueue();
    void Post(std::function<void()> _fn);
    // Runs what was queued before the call, then completions other threads post meanwhile
    // (within the drain budget); returns the count. Main thread only.
    size_t Drain();
    // DrainBudget until changed; zero: a drain runs only what was queued before it. Main thread.
    void SetDrainBudget(std::chrono::milliseconds _budget) { drainBudget = _budget; }
    std::chrono::milliseconds GetDrainBudget() const { return drainBudget; }
    // Runs completions from other threads as they arrive, until _deadline; main-thread posts
    // stay queued for the next Drain. Returns early once _stop (if given) says so after a
    // batch. Returns the count. Main thread only.
    size_t WaitForOthersUntil(SteadyClock::time_point _deadline, const std::function<bool()>& _stop = {});
    size_t Pending() const;
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread; }

    // The queue of the running engine; null when no engine exists.
    static MainThreadQueue* Current();
    static void SetCurrent(MainThreadQueue* _queue);

private:
    struct Entry {
        std::function<void()> Fn;
        bool FromMain;
    };
    // Moves the entries from other threads out of pending; main-thread ones stay.
    void TakeFromOthers(std::vector<Entry>& _into);
    size_t Run(std::vector<Entry>& _entries);

    mutable std::mutex mutex;
    std::condition_variable posted;  // a post from another thread
    std::vector<Entry> pending;
    std::vector<Entry> running;
    size_t othersPending = 0;
    std::thread::id mainThread;
    std::chrono::milliseconds drainBudget = DrainBudget;
};

// True on the main thread of the current engine (and when no engine exists).
bool IsMainThread();

// Throws PreconditionError naming _api when called off the main thread.
void RequireMainThread(std::string_view _api);

} // namespace engine
