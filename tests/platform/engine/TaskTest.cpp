/*
 * Checks coroutine tasks and their sources against a main-thread queue that runs only when a test
 * calls Drain. A coroutine starts inside the call that creates it and runs to its first unfinished
 * await. A completion on the main thread resumes the awaiter at once, while one on another thread
 * waits in the queue, so those tests join the worker, see the task still pending, drain, and only
 * then read the result. Small helper coroutines build the await chains, and a log capture shows
 * which failures nobody observed.
 */
#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ManualQueueTest.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Task.h"
#include "platform/engine/TaskSource.h"

namespace {

using engine::Task;
using engine::TaskSource;

class TaskTest : public tessel_test::ManualQueueTest {
protected:
    // Counts Error entries whose whole text is the fixed prefix followed by _what, so an error
    // with other wording is left out and has to be caught by the total count.
    static size_t UnhandledCount(const engine::LogCapture& _log, const std::string& _what) {
        size_t count = 0;
        for (const auto& entry : _log.Entries())
            if (entry.Level == engine::LogLevel::Error && entry.Text == "Unhandled error in an asynchronous step: " + _what)
                ++count;
        return count;
    }
};

// Resumes the awaiting coroutine on whichever thread calls Fire (a completion that does not
// hop to the main thread by itself).
struct Gate {
    // Holds the suspended coroutine from await_suspend until Fire, and is empty otherwise.
    std::coroutine_handle<> waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> _h) noexcept { waiter = _h; }
    void await_resume() const noexcept {}
    // The handle is cleared before the resume, so a coroutine that awaits the gate again can store
    // a new one without losing it. Fire needs a suspended waiter, since resuming an empty handle
    // is undefined.
    void Fire() { std::exchange(waiter, {}).resume(); }
};

// The task is taken by value so that it lives in the coroutine frame across the suspension.
// _resumedOn is written after the await and must outlive the coroutine.
Task<int> AddOne(Task<int> _inner, std::thread::id* _resumedOn) {
    const int value = co_await std::move(_inner);
    *_resumedOn = std::this_thread::get_id();
    co_return value + 1;
}

// Fails only once _inner is done: with a pending source the exception comes later, from whoever
// completes it.
Task<int> FailAfter(Task<int> _inner) {
    co_await std::move(_inner);
    throw std::runtime_error("boom");
}

// A failure of _inner is rethrown at the co_await, so the multiplication is skipped and the same
// exception ends up in the returned task.
Task<int> Twice(Task<int> _inner) { co_return 2 * co_await std::move(_inner); }

// Turns only a runtime_error into text. Another exception type would pass on into the returned
// task.
Task<std::string> Catch(Task<int> _inner) {
    try {
        co_return "value " + std::to_string(co_await std::move(_inner));
    } catch (const std::runtime_error& e) {
        co_return std::string("caught ") + e.what();
    }
}

Task<int> FailAtOnce() {
    throw std::runtime_error("boom");
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of being stored in the task.
    co_return 0;
}

TEST_F(TaskTest, AwaiterOfASourceCompletedOnAnotherThreadResumesOnTheMainThread) {
    TaskSource<int> source;
    std::thread::id resumedOn;
    Task<int> task = AddOne(source.GetTask(), &resumedOn);

    std::thread worker([source]() mutable { source.SetResult(41); });
    // Joining first means SetResult has returned before the checks, so a pending task can only
    // mean that the continuation is queued.
    worker.join();
    EXPECT_FALSE(task.IsDone());  // the completion waits in the main-thread queue

    queue.Drain();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Get(), 42);
    EXPECT_EQ(resumedOn, mainThread);
}

TEST_F(TaskTest, AwaiterOfATaskFinishingOnAnotherThreadResumesOnTheMainThread) {
    Gate gate;
    Task<int> inner;
    // The gate comes in as a parameter, which is copied into the coroutine frame. A capture would
    // stay in the lambda object and not in the frame.
    auto body = [](Gate* _gate) -> Task<int> {
        co_await *_gate;
        co_return 9;
    };
    std::thread([&] { inner = body(&gate); }).join();

    std::thread::id resumedOn;
    // The outer task is suspended here on the main thread. Once the inner one gives 9, AddOne
    // makes it 10.
    Task<int> outer = AddOne(std::move(inner), &resumedOn);
    std::thread([&] { gate.Fire(); }).join();  // inner finishes off the main thread
    EXPECT_FALSE(outer.IsDone());

    queue.Drain();
    ASSERT_TRUE(outer.IsDone());
    EXPECT_EQ(outer.Get(), 10);
    EXPECT_EQ(resumedOn, mainThread);
}

TEST_F(TaskTest, FailuresPropagateThroughAwaitChains) {
    engine::LogCapture log;
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "fails after a suspension" : "fails before any suspension");
        TaskSource<int> source;
        // The first pass awaits a task that has already failed, the second one that fails only
        // when the source completes. Both must look the same to the outer tasks.
        Task<int> failing = async ? FailAfter(source.GetTask()) : FailAtOnce();
        Task<int> middle = Twice(std::move(failing));
        // A chain without a failure, to show that Catch passes values through: 4 doubled is 8.
        Task<std::string> top = Catch(Twice(Task<int>::FromResult(4)));
        Task<std::string> caught = Catch(std::move(middle));
        if (async) {
            EXPECT_FALSE(caught.IsDone());
            source.SetResult(1);  // on the main thread: resumes the chain at once
        }
        ASSERT_TRUE(caught.IsDone());
        EXPECT_EQ(caught.Get(), "caught boom");
        EXPECT_EQ(top.Get(), "value 8");
    }

    Task<int> faulted = Twice(FailAtOnce());
    EXPECT_TRUE(faulted.IsFaulted());
    EXPECT_THROW(faulted.Get(), std::runtime_error);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);  // every failure was observed
}

TEST_F(TaskTest, UnobservedFailureIsLoggedExactlyOnce) {
    struct Case {
        const char* Name;
        std::function<void(TaskSource<int>&)> Run;
        size_t Logged;
    };
    const std::vector<Case> cases = {
        {"dropped, fails later", [](TaskSource<int>& _s) { FailAfter(_s.GetTask()); }, 1},
        {"dropped after failing at once", [](TaskSource<int>&) { FailAtOnce(); }, 1},
        {"dropped chain: the inner failure is observed by the outer task",
         [](TaskSource<int>& _s) { Twice(Twice(FailAfter(_s.GetTask()))); }, 1},
        {"kept, failure never read, then destroyed",
         [](TaskSource<int>& _s) {
             // The source completes while the task is still held, so the failure is stored in it
             // and goes unread until the destructor runs at the end of this lambda.
             Task<int> kept = FailAfter(_s.GetTask());
             _s.SetResult(0);
         },
         1},
        {"kept and read", [](TaskSource<int>&) { EXPECT_THROW(FailAtOnce().Get(), std::runtime_error); }, 0},
        {"kept, exception inspected",
         [](TaskSource<int>&) { EXPECT_NE(Task<int>::FromException(std::make_exception_ptr(std::runtime_error("boom"))).Exception(), nullptr); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new capture for each case, in place before Run, so that counts start from zero and
        // failures during the call are included.
        engine::LogCapture log;
        TaskSource<int> source;
        c.Run(source);
        // Triggers the failure of tasks dropped while pending. The Try form is needed because one
        // case has already completed the source.
        source.TrySetResult(0);
        EXPECT_EQ(UnhandledCount(log, "boom"), c.Logged);
        // The total must match too, so a failure logged a second time under other wording would be
        // noticed.
        EXPECT_EQ(log.Count(engine::LogLevel::Error), c.Logged);
    }
}

TEST_F(TaskTest, DroppedTaskKeepsRunningAndFreesItsFrameWhenItEnds) {
    // Counts the destruction of a local in the coroutine body. That happens when the body ends or
    // when a suspended frame is destroyed, so a count of 0 after the drop shows the coroutine is
    // still alive.
    struct FrameGuard {
        int* Freed;
        ~FrameGuard() { ++*Freed; }
    };
    auto record = [](Task<int> _inner, std::vector<int>* _out, int* _freed) -> Task<> {
        FrameGuard guard{_freed};
        _out->push_back(co_await std::move(_inner));
    };
    TaskSource<int> source;
    std::vector<int> out;
    int freed = 0;
    record(source.GetTask(), &out, &freed);  // fire-and-forget
    EXPECT_EQ(freed, 0);

    source.SetResult(5);
    EXPECT_EQ(out, std::vector<int>{5});
    EXPECT_EQ(freed, 1);
}

TEST_F(TaskTest, TaskSourceCompletesOnce) {
    TaskSource<int> source;
    // The result is stored in the source until GetTask hands it out. The refused attempts below
    // leave the 3 in place.
    source.SetResult(3);  // before the task exists
    EXPECT_THROW(source.SetResult(4), engine::PreconditionError);
    EXPECT_FALSE(source.TrySetResult(4));
    EXPECT_FALSE(source.TrySetException(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_TRUE(source.IsCompleted());

    Task<int> task = source.GetTask();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Get(), 3);
    // A source gives out its task once, even after completion.
    EXPECT_THROW(source.GetTask(), engine::PreconditionError);

    TaskSource<> failing;
    Task<> failed = failing.GetTask();
    failing.SetException(std::make_exception_ptr(std::runtime_error("refused")));
    EXPECT_THROW(failing.SetResult(), engine::PreconditionError);
    EXPECT_THROW(failed.Get(), std::runtime_error);
}

TEST_F(TaskTest, AbandonedSourceFailsItsTask) {
    Task<int> task;
    {
        // The scope destroys the copy first and then the original. The task is declared outside so
        // that it outlives both.
        TaskSource<int> source;
        task = source.GetTask();
        TaskSource<int> copy = source;  // copies share the completion; the last one going away counts
    }
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_THROW(task.Get(), engine::AbandonedTaskError);
}

TEST_F(TaskTest, SwitchToMainThreadPostsTheContinuationFromAWorker) {
    auto hop = [](std::thread::id* _before, std::thread::id* _after) -> Task<> {
        *_before = std::this_thread::get_id();
        co_await engine::SwitchToMainThread();
        *_after = std::this_thread::get_id();
    };
    std::thread::id before, after, workerThread;
    Task<> task;
    std::thread([&] {
        workerThread = std::this_thread::get_id();
        // The coroutine starts on the worker, records that thread, and suspends at the switch,
        // leaving the rest in the queue.
        task = hop(&before, &after);
    }).join();
    EXPECT_EQ(before, workerThread);
    EXPECT_FALSE(task.IsDone());

    queue.Drain();
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(after, mainThread);

    Task<> onMain = hop(&before, &after);  // already on the main thread: no hop
    EXPECT_TRUE(onMain.IsDone());
}

TEST_F(TaskTest, OneAwaiterAtATime) {
    // Awaits through a pointer, so two coroutines can try to wait on the same task without either
    // taking it over.
    auto awaitShared = [](Task<int>* _task) -> Task<int> { co_return co_await *_task; };
    TaskSource<int> source;
    Task<int> shared = source.GetTask();
    Task<int> first = awaitShared(&shared);
    // The second await throws inside its own coroutine, so the error is stored in second, and
    // first stays registered as the awaiter.
    Task<int> second = awaitShared(&shared);
    EXPECT_THROW(second.Get(), engine::PreconditionError);

    source.SetResult(6);
    EXPECT_EQ(first.Get(), 6);
    EXPECT_EQ(shared.Get(), 6);  // an lvalue await leaves the result in place
}

TEST_F(TaskTest, ReadyMadeTasks) {
    EXPECT_EQ(Task<std::string>::FromResult("ready").Get(), "ready");
    EXPECT_TRUE(Task<>::Completed().IsDone());
    Task<int> failed = Task<int>::FromException(std::make_exception_ptr(std::out_of_range("none")));
    EXPECT_TRUE(failed.IsFaulted());
    EXPECT_THROW(failed.Get(), std::out_of_range);
    EXPECT_THROW(Task<int>::FromException(nullptr), engine::PreconditionError);

    TaskSource<int> pending;
    Task<int> notYet = pending.GetTask();
    // Get does not block: reading a pending task is a precondition error.
    EXPECT_THROW(notYet.Get(), engine::PreconditionError);
    pending.SetResult(1);
}

} // namespace
