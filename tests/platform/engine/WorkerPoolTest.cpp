/*
 * Runs work on pool threads and checks where it runs, where its result arrives and what happens
 * when it throws. Pools live in inner scopes, so by the closing brace their work has finished and
 * plain variables written by workers can be read. Task results still need queue.Drain afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/ManualQueueTest.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/WorkerPool.h"

namespace {

// Destroying a pool joins its workers, which is how the tests wait for work without sleeping.
using WorkerPoolTest = tessel_test::ManualQueueTest;

TEST_F(WorkerPoolTest, RunOnWorkerRunsOffTheMainThreadAndCompletesOnIt) {
    std::thread::id ranOn;
    engine::Task<std::unique_ptr<int>> task;
    {
        engine::WorkerPool pool(2);
        // Move-only work and result.
        task = engine::RunOnWorker(pool, [&ranOn, value = std::make_unique<int>(6)]() mutable {
            ranOn = std::this_thread::get_id();
            *value *= 7;
            // The move is required: a captured variable is not moved implicitly on return, and a
            // unique_ptr cannot be copied. The value is 6 * 7 = 42.
            return std::move(value);
        });
    }
    EXPECT_NE(ranOn, mainThread);
    EXPECT_FALSE(task.IsDone());  // completes only when the main thread drains its queue

    queue.Drain();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(*task.Get(), 42);
}

TEST_F(WorkerPoolTest, WaitUntilIdleWaitsForRunningWorkAndWhatItPosts) {
    engine::WorkerPool pool(2);
    std::atomic<int> done{0};
    // Each posted function holds a copy, so the count returns to 1 only when the pool has
    // destroyed all three.
    auto shared = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i)
        pool.Post([&pool, &done, shared] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Posted while the outer work is still running, so the pool has no idle moment between
            // the two. Three outer and three inner runs give 6.
            pool.Post([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ++done;
            });
            ++done;
        });
    pool.WaitUntilIdle();
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(shared.use_count(), 1) << "finished work let go of its captures";
    pool.WaitUntilIdle();  // idle already: returns at once
}

TEST_F(WorkerPoolTest, RunOnWorkerCarriesTheFailure) {
    engine::LogCapture log;
    engine::Task<> task;
    {
        engine::WorkerPool pool(1);
        task = engine::RunOnWorker(pool, [] { throw std::runtime_error("disk full"); });
    }
    queue.Drain();
    ASSERT_TRUE(task.IsFaulted());
    try {
        task.Get();
        FAIL() << "expected the worker's exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);  // carried to the task, not logged by the pool
}

TEST_F(WorkerPoolTest, ShutdownFinishesQueuedWork) {
    std::atomic<int> done{0};
    std::promise<void> gate;
    {
        engine::WorkerPool pool(1);
        // Shared because the posted lambda is copied, which a plain future would not allow.
        std::shared_future<void> opened = gate.get_future().share();
        pool.Post([opened] { opened.wait(); });  // holds the only worker while work queues up
        for (int i = 0; i < 100; ++i) pool.Post([&done] { ++done; });
        // Opened just before the pool is destroyed, so the destructor meets a queue that still has
        // work in it.
        gate.set_value();
    }
    EXPECT_EQ(done.load(), 100);
}

TEST_F(WorkerPoolTest, ThrowingWorkIsLoggedAndTheWorkerGoesOn) {
    engine::LogCapture log;
    std::atomic<int> done{0};
    {
        // With a single worker, the second function can run only if that thread survives the
        // exception of the first.
        engine::WorkerPool pool(1);
        pool.Post([] { throw std::logic_error("bad input"); });
        pool.Post([&done] { ++done; });
        // Empty work is refused in the caller, before it reaches a worker.
        EXPECT_THROW(pool.Post({}), engine::PreconditionError);
    }
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unhandled exception in a worker task: bad input"));
    EXPECT_GE(engine::WorkerPool().ThreadCount(), 2u);
}

} // namespace
