#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/MainThread.h"
#include "support/ManualQueueTest.h"

namespace {

using Clock = std::chrono::steady_clock;
using MainThreadQueueTest = tessel_test::ManualQueueTest;

// Which closures a drain runs: main-thread posts made while draining wait for the next drain
// (the "later frame" completions depend on it); another thread's posts made meanwhile run now.
TEST_F(MainThreadQueueTest, ADrainRunsOtherThreadsLatePostsButNotItsOwn) {
    std::vector<int> ran;
    queue.Post([&] {
        ran.push_back(1);
        queue.Post([&] { ran.push_back(3); });                          // main thread: next drain
        std::thread([&] { queue.Post([&] { ran.push_back(2); }); }).join();  // worker: this drain
    });
    EXPECT_EQ(queue.Drain(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// With no budget another thread's post made while draining waits for the next drain too, so
// which frame runs it does not depend on how fast that thread was.
TEST_F(MainThreadQueueTest, WithNoBudgetADrainRunsOnlyWhatWasQueuedBeforeIt) {
    queue.SetDrainBudget(std::chrono::milliseconds::zero());
    std::vector<int> ran;
    queue.Post([&] {
        ran.push_back(1);
        std::thread([&] { queue.Post([&] { ran.push_back(2); }); }).join();
    });
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(MainThreadQueueTest, WaitingRunsOtherThreadsPostsAsTheyArriveAndKeepsMainThreadOnes) {
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(0); });  // main thread: stays for the next drain
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Post([&] { ran.push_back(1); });
    });
    const auto start = Clock::now();
    EXPECT_EQ(queue.WaitForOthersUntil(start + std::chrono::seconds(10), [&] { return !ran.empty(); }), 1u);
    worker.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));  // stopped when told, not at the deadline
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_EQ(queue.WaitForOthersUntil(Clock::now()), 0u);  // nothing from others: returns at once
    queue.Drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 0}));
}

// A worker's completion reaches a paced loop while it waits for the next frame: at 4 frames a
// second the loop runs it long before the second frame is due (250 ms after the first).
TEST(EngineRunTest, APacedLoopRunsAWorkersCompletionWithoutWaitingForTheNextFrame) {
    engine::Engine::Settings settings;
    settings.Timing.Mode = engine::ClockMode::RealTime;
    settings.Timing.TargetFrameRate = 4.0;
    engine::Engine engine(settings);
    Clock::time_point posted{}, ran{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        posted = Clock::now();
        engine.GetQueue().Post([&] {
            ran = Clock::now();
            done = true;
        });
    });
    engine.Run([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(engine.GetClock().FrameCount(), 1);  // ended between the first and the second frame
    EXPECT_LT(ran - posted, std::chrono::milliseconds(150));
}

} // namespace
