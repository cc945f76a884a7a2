#include <gtest/gtest.h>

#include "platform/engine/Log.h"

// Console logging stays off in tests; captures still record every line.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    engine::Log::SetConsoleEnabled(false);
    return RUN_ALL_TESTS();
}
