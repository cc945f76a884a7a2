// Experiences loaded and released in a row in one process, cycling through every sample (one
// per tracking mode the samples have): after each cycle the registry is empty and the scene
// holds exactly the objects it held at the start. The count comes from TESSEL_SOAK_CYCLES
// (the CTest property sets 1000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/AddressableJobs.h"
#include "runtime/support/Road.h"

namespace tessel_test {
namespace {

int SoakCycles() {
    const char* text = std::getenv("TESSEL_SOAK_CYCLES");
    int cycles = text ? std::atoi(text) : 0;
    return cycles > 0 ? cycles : 1000;
}

TEST(Soak, LoadAndReleaseCyclesReturnToTheBaselineEveryTime) {
    RoadServer server;
    Road road(server);
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    const size_t baselineObjects = road.ObjectCount();
    const std::vector<std::string>& projects = RoadServer::SampleProjects();
    const int cycles = SoakCycles();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string& project = projects[static_cast<size_t>(cycle - 1) % projects.size()];
        ASSERT_TRUE(road.LoadAndRelease(project)) << "cycle " << cycle << ": " << project << " did not load";
        ASSERT_EQ(registry.GetGameObjectsCount(), 0) << "cycle " << cycle << " (" << project << ")";
        ASSERT_EQ(registry.GetEngineObjectsCount(), 0) << "cycle " << cycle << " (" << project << ")";
        ASSERT_EQ(road.ObjectCount(), baselineObjects)
            << "cycle " << cycle << " (" << project << "): " << ::testing::PrintToString(road.ObjectPaths());
    }
}

} // namespace
} // namespace tessel_test
