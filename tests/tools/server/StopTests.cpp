#include <gtest/gtest.h>

#include "ServerProcess.h"

namespace tessel_server_test {
namespace {

// The stop signal arriving right after the start lines lands before or while the listen
// loop starts; it must end the server at once and cleanly, every time.
TEST(StopTest, AStopRightAfterTheStartEndsTheServerCleanly) {
    TempFolder data;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ServerProcess server({"--http", "--seed", SampleSeed().string()}, data.Path() / "data");
        ASSERT_TRUE(server.Started()) << server.Failure();
        EXPECT_EQ(server.Stop(), 0) << server.Stderr();
    }
}

} // namespace
} // namespace tessel_server_test
