// The road: each sample experience from its content address on tessel-server to a running
// experience in the main scene, and back to the scene it started from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/AddressableJobs.h"
#include "platform/anim/Animator.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/script/ManagedObject.h"
#include "platform/script/ScriptDomain.h"
#include "runtime/support/Road.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/FixedAlgorithm.h"
#include "tracking/FocusPlacement.h"

namespace tessel_test {
namespace {

namespace Commom = TesselModule::Runtime::Cores::Commom;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;

constexpr const char* kCastleMain = "Castle.Scripts.Main";

// A static query of the castle script, through the running experience's script domain.
template <class T>
T AskCastle(const char* _method) {
    // Taken from the factory on each call, so the answer comes from the experience running now.
    // Without a script domain it throws, which gtest reports as a failure of the test instead of a
    // crash on a null pointer.
    auto& hook = Factory::GetAlgorithmFactory().tesselHook;
    if (!hook || !hook->GetAppDomain()) throw std::runtime_error("no script domain");
    return script::Unbox<T>(hook->GetAppDomain()->InvokeStatic(kCastleMain, _method));
}

bool HasAncestor(const engine::SceneObject& _object, const std::string& _name) {
    // The walk begins at the parent, so an object with the name itself does not count, and a root
    // object gives false.
    for (const engine::Transform* at = _object.GetTransform()->GetParent(); at; at = at->GetParent())
        if (at->GetSceneObject()->GetName() == _name) return true;
    return false;
}

class RoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new RoadServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    bool Load(const std::string& _project) {
        road.Entry().DownloadARExperience(server->CatalogUrl(_project), _project);
        // "loading" is the first line, so a second one that is not "loaded", such as a failure,
        // ends the wait at once. The last test then tells success from that early end or a
        // timeout.
        return road.StepUntil([&] { return trace.Has("loaded") || trace.Lines.size() > 1; }) && trace.Has("loaded");
    }
    // The release leaves the registry empty and the scene with what it had before the load.
    void ExpectReleased() {
        road.Entry().ReleaseARExperienceMemory();
        // The counts are taken two frames after the release, so removals that wait for a frame
        // have had time to finish.
        road.StepFrames(2);
        auto& registry = Commom::AddressableJobs::GetInstance();
        EXPECT_EQ(registry.GetGameObjectsCount(), 0);
        EXPECT_EQ(registry.GetEngineObjectsCount(), 0);
        EXPECT_EQ(registry.GetAsyncOpHandlesCount(), 0);
        // Compares names and order, so a root left behind and a root wrongly removed both fail.
        EXPECT_EQ(road.RootNames(), baselineRoots);
    }

    static inline RoadServer* server = nullptr;
    // The order of these members matters. The trace subscribes to the entry of a finished Road and
    // unsubscribes before that Road goes, and the baseline is read last, when the main scene and
    // the camera rig are already there.
    Road road{*server};
    EntryTrace trace{road.Entry()};
    const std::vector<std::string> baselineRoots = road.RootNames();
};

TEST_F(RoadTest, CastleRunsItsScriptAndIsPlacedOnTheTable) {
    road.PointPhoneAtTable();
    ASSERT_TRUE(Load("castle")) << ::testing::PrintToString(trace.Lines);
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading", "loaded"}));

    auto& hook = Factory::GetAlgorithmFactory().tesselHook;
    ASSERT_NE(hook, nullptr);
    // The loaded event does not promise that the script is ready, so its initialization is awaited
    // before the first query.
    ASSERT_TRUE(road.StepUntil([&] { return hook->IsInitialized(); }));
    EXPECT_EQ(AskCastle<int>("LoadCount"), 1);
    // One load and one init: a second run of either would show here as 2.
    EXPECT_EQ(AskCastle<int>("InitCount"), 1);
    // Read first and compared as a difference, because the script has already been updated during
    // the waits: a count of 37 must become 47 after ten frames.
    const int frames = AskCastle<int>("FrameCount");
    road.StepFrames(10);
    EXPECT_EQ(AskCastle<int>("FrameCount"), frames + 10) << "OnUpdate runs once a frame";

    // The reticle reaches the script; once it finds the table the script drops the castle.
    ASSERT_TRUE(road.StepUntil([] { return AskCastle<int>("FocusReportCount") > 0; }));
    ASSERT_TRUE(road.StepUntil([] { return AskCastle<bool>("HasDropped"); })) << "no plane was found";
    road.StepFrames(2);
    const engine::SceneObject* castle = engine::SceneObject::Find("castle");
    ASSERT_NE(castle, nullptr);
    // The cast gives null for any other kind of placement, so the check below also proves which
    // kind the castle uses.
    auto* placement = dynamic_cast<TesselModule::Runtime::Cores::Interactions::FocusPlacement*>(
        Factory::GetAlgorithmFactory().GetPlacement());
    ASSERT_NE(placement, nullptr);
    EXPECT_FALSE(placement->IsSearching());
    // Only the height is compared, to within 0.001: the castle must stand on the plane that was
    // hit.
    EXPECT_NEAR(castle->GetTransform()->GetPosition().y, placement->GetHitPosition().y, 1e-3f);
    ExpectReleased();
    // The placement belongs to the experience and must go with it.
    EXPECT_EQ(Factory::GetAlgorithmFactory().GetPlacement(), nullptr);
}

TEST_F(RoadTest, DinoAppearsOnThePoster) {
    road.PointPhoneAtPicture("poster");
    ASSERT_TRUE(Load("dino")) << ::testing::PrintToString(trace.Lines);
    // The object is looked up again in each frame, since it does not exist until the poster has
    // been seen.
    ASSERT_TRUE(road.StepUntil([] {
        const engine::SceneObject* dino = engine::SceneObject::Find("dino");
        return dino && HasAncestor(*dino, "Trackables");
    })) << "the poster's content never appeared under Trackables";
    // Its package's glTF model loads below it, skinned, and walks.
    ASSERT_TRUE(road.StepUntil([] {
        const engine::SceneObject* dino = engine::SceneObject::Find("dino");
        return dino && dino->GetComponentInChildren<render::SkinnedMeshRenderer>();
    })) << "the dino's model never loaded";
    // The wait above has already found the dino, so it can be used here without another null test.
    const auto* animator = engine::SceneObject::Find("dino")->GetComponentInChildren<anim::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->CurrentClip(), "Walk");
    ExpectReleased();
    // The content hangs below a tracked picture and not at the root, so the comparison of root
    // names alone would not notice it.
    EXPECT_EQ(engine::SceneObject::Find("dino"), nullptr) << "the released content stays on the poster";
}

TEST_F(RoadTest, SolarIsPlacedAtTheWorldOrigin) {
    ASSERT_TRUE(Load("solar")) << ::testing::PrintToString(trace.Lines);
    const engine::SceneObject* solar = engine::SceneObject::Find("solar");
    ASSERT_NE(solar, nullptr);
    // Without a parent, the position compared below is a world position and not an offset from the
    // rig.
    EXPECT_EQ(solar->GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(solar->GetTransform()->GetPosition(), glm::vec3(0.f));
    ExpectReleased();
}

TEST_F(RoadTest, HudIsFixedToTheCamera) {
    ASSERT_TRUE(Load("hud")) << ::testing::PrintToString(trace.Lines);
    const engine::SceneObject* hud = engine::SceneObject::Find("hud");
    ASSERT_NE(hud, nullptr);
    auto* fixed = Factory::GetAlgorithmFactory().fixedAlgorithm();
    ASSERT_NE(fixed, nullptr);
    // The very same transform is expected as direct parent, not just one of that name further up.
    EXPECT_EQ(hud->GetTransform()->GetParent(), fixed->GetAlgorithm()->GetFixedPoint());
    ExpectReleased();
}

TEST_F(RoadTest, GalleryLoadsWithoutTracking) {
    ASSERT_TRUE(Load("gallery")) << ::testing::PrintToString(trace.Lines);
    EXPECT_EQ(trace.Lines, (std::vector<std::string>{"loading", "loaded"}));
    EXPECT_EQ(Factory::GetAlgorithmFactory().GetPlacement(), nullptr);
    // A gallery has neither a placement nor a script, so both stay null even after "loaded".
    EXPECT_EQ(Factory::GetAlgorithmFactory().tesselHook, nullptr);
    ExpectReleased();
}

} // namespace
} // namespace tessel_test
