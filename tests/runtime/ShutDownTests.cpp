// A normal shut-down after experiences ran: the camera rig, which lives through every
// experience release, is handed back too, so the catalog system's leak report at shut-down
// stays for what really was never released.
#include <gtest/gtest.h>

#include <memory>

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Log.h"
#include "runtime/support/Road.h"

namespace tessel_test {
namespace {

TEST(ShutDown, ReleasesTheCameraRigAndStillReportsARealLeak) {
    RoadServer server;
    for (const bool leak : {false, true}) {
        SCOPED_TRACE(leak ? "a template load never released" : "everything released");
        engine::LogCapture log;  // outlives the engine: the report comes as the catalog system goes
        {
            auto road = std::make_unique<Road>(server);
            ASSERT_TRUE(road->LoadAndRelease("dino"));
            ASSERT_TRUE(road->LoadAndRelease("castle"));
            if (leak) {
                auto forgotten = road->Catalogs().LoadAssetAsync<catalog::TemplateAsset>("FocusGroup");
                ASSERT_TRUE(road->StepUntil([&] { return forgotten.IsDone(); }));
            }
        }
        EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Warning, "ARSessionOrigin"));
        EXPECT_EQ(log.ContainsPart(engine::LogLevel::Warning, "catalog: 1 operation(s) still held at shut-down"), leak);
        if (leak) {
            EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Warning, "FocusGroup"));
        }
    }
}

} // namespace
} // namespace tessel_test
