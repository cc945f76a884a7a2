// 200 experiences loaded and released in a row in one process: nothing of them stays behind.
// The memory figure is asserted loosely here; bench/EntryBench.cpp prints it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/AddressableJobs.h"
#include "runtime/support/Road.h"

namespace tessel_test {
namespace {

TEST(ReleaseCycles, TwoHundredExperiencesLeaveNothingBehind) {
    RoadServer server;
    Road road(server);
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    const size_t baselineObjects = road.ObjectCount();
    const std::vector<std::string> baselinePaths = road.ObjectPaths();
    const std::vector<std::string>& projects = RoadServer::SampleProjects();
    size_t afterTenth = 0;
    for (int cycle = 1; cycle <= 200; ++cycle) {
        const std::string& project = projects[static_cast<size_t>(cycle - 1) % projects.size()];
        ASSERT_TRUE(road.LoadAndRelease(project)) << "cycle " << cycle << ": " << project << " did not load";
        ASSERT_EQ(registry.GetGameObjectsCount(), 0) << "cycle " << cycle;
        ASSERT_EQ(registry.GetEngineObjectsCount(), 0) << "cycle " << cycle;
        ASSERT_EQ(road.ObjectCount(), baselineObjects)
            << "cycle " << cycle << " (" << project << "): " << ::testing::PrintToString(road.ObjectPaths())
            << "\nat the start: " << ::testing::PrintToString(baselinePaths);
        if (cycle == 10) afterTenth = Road::ResidentBytes();
    }
    const size_t afterLast = Road::ResidentBytes();
    std::printf("resident memory after cycle 10: %.1f MB, after cycle 200: %.1f MB\n", afterTenth / 1e6, afterLast / 1e6);
    // Loose on purpose (script runtime noise); the test links the programs' allocator
    // (docs/decisions.md), and the benchmark reports the figure.
    EXPECT_LT(static_cast<double>(afterLast), static_cast<double>(afterTenth) * 1.25);
}

} // namespace
} // namespace tessel_test
