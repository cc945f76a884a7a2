#pragma once
// A stepped engine per test (1/60 s a frame), so time-based behaviour is driven by hand.
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace tessel_test {

class EngineTest : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::LogCapture log;
};

} // namespace tessel_test
