#pragma once
// A main-thread queue without an engine: the test is the main thread and drains it by hand.
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine/MainThread.h"

namespace tessel_test {

class ManualQueueTest : public ::testing::Test {
protected:
    void SetUp() override { engine::MainThreadQueue::SetCurrent(&queue); }
    void TearDown() override {
        queue.Drain();
        engine::MainThreadQueue::SetCurrent(nullptr);
    }
    engine::MainThreadQueue queue;
    const std::thread::id mainThread = std::this_thread::get_id();
};

} // namespace tessel_test
