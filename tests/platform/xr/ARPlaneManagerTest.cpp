/*
 * Checks how the plane manager turns what a simulated device sees of a small room, with a table
 * and a wall, into plane objects and change events. Tests build a rig for a detection mode, place
 * the device with Look and then read the manager's trackables. The fixture can also record events,
 * as counts of added, updated and removed planes together with the boundary areas. A plane needs
 * several frames of observation before it is reported; one Look is enough for that, while the last
 * test steps the frames by hand.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/engine/Template.h"
#include "platform/xr/ARSession.h"
#include "support/XRWorldTestSupport.h"

namespace {

using tessel_test::Area;
using tessel_test::XRWorldTest;
using xr::PlaneDetectionMode;

// The eye is at height 1.5 and the table's centre is 0.75 lower and 1.5 ahead, about 27 degrees
// below the horizon. Positive pitch looks down.
const glm::vec3 standing{0.f, 1.5f, 0.f};
const glm::vec3 atTable{35.f, 0.f, 0.f};  // pitched down: the table and the wall's lower part
const glm::vec3 atWall{-10.f, 0.f, 0.f};  // slightly up: the wall only

class ARPlaneManagerTest : public XRWorldTest {
protected:
    void SetUp() override {
        MakePhone();
        Simulation().LoadWorld(tessel_test::SmallRoom());
    }
    // Ids of the world planes the manager reports, found through their session poses.
    static std::vector<std::string> Found(const xr::ARPlaneManager& _manager) {
        // The name comes from the alignment alone: vertical means the wall, anything else the
        // table. A table reported as two planes gives "table" twice and fails the comparison.
        std::vector<std::string> ids;
        for (xr::ARPlane* plane : _manager.GetTrackables())
            ids.push_back(plane->GetAlignment() == xr::PlaneAlignment::Vertical ? "wall" : "table");
        // Sorted so that the order of the trackables doesn't matter; expected lists must therefore
        // be alphabetical.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Adds one Counts per event but one area per added or updated plane. The indexes of the two
    // vectors match only while each event carries a single such plane; removed planes add no area.
    void Subscribe(xr::ARPlaneManager& _manager) {
        _manager.planesChanged.Add([this](const xr::ARPlanesChangedEventArgs& _args) {
            events.push_back({_args.added.size(), _args.updated.size(), _args.removed.size()});
            for (xr::ARPlane* p : _args.added) areas.push_back(Area(p->GetBoundary()));
            for (xr::ARPlane* p : _args.updated) areas.push_back(Area(p->GetBoundary()));
        });
    }
    struct Counts {
        size_t Added, Updated, Removed;
        // Lets whole event histories be compared with one ASSERT_EQ.
        bool operator==(const Counts&) const = default;
    };
    std::vector<Counts> events;
    std::vector<float> areas;
};

TEST_F(ARPlaneManagerTest, DetectsWhatTheViewShowsPerMode) {
    struct Case {
        PlaneDetectionMode Mode;
        glm::vec3 Euler;
        std::vector<std::string> Expected;
    } cases[] = {
        {PlaneDetectionMode::Horizontal, atTable, {"table"}},
        {PlaneDetectionMode::Vertical, atTable, {"wall"}},
        {PlaneDetectionMode::Vertical, atWall, {"wall"}},
        {PlaneDetectionMode::Horizontal, atWall, {}},
        {PlaneDetectionMode::Both, {15.f, 0.f, 0.f}, {"table", "wall"}},
        {PlaneDetectionMode::None, atTable, {}},
    };
    // Each case gets its own rig, destroyed at the end, so planes found in one mode can't be
    // counted in the next.
    for (const Case& c : cases) {
        Rig rig = MakeRig(c.Mode);
        Look(standing, c.Euler);
        EXPECT_EQ(Found(*rig.Planes), c.Expected) << int(c.Mode) << " at pitch " << c.Euler.x;
        engine::DestroyImmediate(rig.Origin->GetSceneObject());
    }
}

TEST_F(ARPlaneManagerTest, AddedPlaneSitsOnTheWorldPlaneUnderTrackables) {
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    // The table's centre is (0, 0.75, 1.5) in session space, so with this shift the plane must
    // stand at (10, 0.75, 1.5) in the scene. A pose written without the origin's transform would
    // miss by 10.
    rig.Origin->GetTransform()->SetPosition({10.f, 0.f, 0.f});  // session space moved into the scene
    Subscribe(*rig.Planes);
    Look(standing, atTable);
    // Stops the test unless exactly one plane was added, which the at(0) below relies on.
    ASSERT_EQ(events, (std::vector<Counts>{{1, 0, 0}}));
    xr::ARPlane* plane = rig.Planes->GetTrackables().at(0);
    EXPECT_EQ(plane->GetTransform()->GetParent(), rig.Origin->TrackablesParent.Get());
    EXPECT_EQ(rig.Origin->TrackablesParent->GetSceneObject()->GetName(), "Trackables");
    EXPECT_EQ(plane->GetSceneObject()->GetName(), "ARPlane " + plane->GetTrackableId().ToString());
    EXPECT_TRUE(plane->GetTrackableId().IsValid());
    EXPECT_EQ(plane->GetTrackingState(), xr::TrackingState::Tracking);
    EXPECT_EQ(rig.Planes->GetPlane(plane->GetTrackableId()), plane);
    EXPECT_NEAR(glm::distance(plane->GetTransform()->GetPosition(), glm::vec3(10.f, 0.75f, 1.5f)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::dot(plane->GetNormal(), glm::vec3(0.f, 1.f, 0.f)), 1.f, 1e-5f);
    // The boundary stays inside the real table.
    for (const glm::vec2& p : plane->GetBoundary()) {
        // Boundary points are relative to the plane's centre, so a 1.2 x 0.8 table allows 0.6 and
        // 0.4 to each side.
        EXPECT_LE(std::abs(p.x), 0.6f + 1e-5f);
        EXPECT_LE(std::abs(p.y), 0.4f + 1e-5f);
    }
    EXPECT_GT(Area(plane->GetBoundary()), 0.f);  // counter-clockwise from +Y

    // Seen again from the same place: nothing new, no event.
    Look(standing, atTable);
    // An update is reported for a changed plane, not for each frame in which it is seen.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ARPlaneManagerTest, PrefabInstanceKeepsItsNameAndComponent) {
    // The template's root already has an ARPlane. The manager must use that one, as a second
    // component would leave two on the same object.
    auto prefab = engine::Template::Parse("visual", R"({"format": "tessel-template", "version": 1,
        "root": {"name": "PlaneVisual", "components": [{"type": "ARPlane"}], "children": [{"name": "Surface"}]}})");
    ASSERT_TRUE(prefab) << prefab.Error();
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    // Set before the first Look, because the prefab is needed when the plane's object is created.
    rig.Planes->SetPlanePrefab(prefab.Value());
    Look(standing, atTable);
    ASSERT_EQ(rig.Planes->GetTrackables().size(), 1u);
    engine::SceneObject* object = rig.Planes->GetTrackables()[0]->GetSceneObject();
    // Without a prefab the object is named after its trackable id; an instance keeps the
    // template's name.
    EXPECT_EQ(object->GetName(), "PlaneVisual");
    EXPECT_EQ(object->GetComponents<xr::ARPlane>().size(), 1u);
    EXPECT_NE(object->GetTransform()->Find("Surface"), nullptr);
}

TEST_F(ARPlaneManagerTest, PlaneGrowsAsTheCameraPans) {
    Rig rig = MakeRig(PlaneDetectionMode::Vertical);
    Subscribe(*rig.Planes);
    const glm::vec3 nearWall{0.f, 1.25f, 0.5f};
    // Turned 40 degrees to the left from close by, so the view covers little beyond the wall's
    // middle, where x is 0 in the plane's own space.
    Look(nearWall, {0.f, -40.f, 0.f});
    ASSERT_EQ(events, (std::vector<Counts>{{1, 0, 0}}));
    xr::ARPlane* wall = rig.Planes->GetTrackables().at(0);
    const std::vector<glm::vec2> left = wall->GetBoundary();
    for (const glm::vec2& p : left) EXPECT_LE(p.x, 0.05f);  // only the left part so far

    // The right part joins what was seen before, so the second event is an update and not another
    // added plane.
    Look(nearWall, {0.f, 40.f, 0.f});
    ASSERT_EQ(events, (std::vector<Counts>{{1, 0, 0}, {0, 1, 0}}));
    // The first area was recorded when the plane was added, the second when it was updated.
    EXPECT_GT(areas[1], areas[0] * 1.5f);
    EXPECT_EQ(rig.Planes->GetTrackables(), std::vector<xr::ARPlane*>{wall});  // the same plane, grown
    // Starts far to the left of the wall, so the result comes from a boundary point. The first
    // view reached 0.05 at most; now the edge must lie beyond 1.5.
    float right = -10.f;
    for (const glm::vec2& p : wall->GetBoundary()) right = std::max(right, p.x);
    EXPECT_GT(right, 1.5f);
}

TEST_F(ARPlaneManagerTest, NothingFromBehindOrBeyondRange) {
    struct Case {
        const char* What;
        PlaneDetectionMode Mode;
        glm::vec3 Position, Euler;
    } cases[] = {
        {"under the table looking up", PlaneDetectionMode::Horizontal, {0.f, 0.3f, 1.2f}, {-80.f, 0.f, 0.f}},
        {"behind the wall", PlaneDetectionMode::Vertical, {0.f, 1.25f, 3.5f}, {0.f, 180.f, 0.f}},
        {"table beyond far range", PlaneDetectionMode::Horizontal, {0.f, 1.5f, -5.f}, {8.f, 0.f, 0.f}},
        {"table closer than near range", PlaneDetectionMode::Horizontal, {0.f, 0.9f, 1.5f}, {90.f, 0.f, 0.f}},
    };
    // Each mode matches the surface in its case, so an empty result is due to the position or side
    // and not to the mode.
    for (const Case& c : cases) {
        xr::SimulatedWorld world = tessel_test::SmallRoom();
        // The last case looks straight down from 0.9 at a table top at 0.75. That distance of 0.15
        // is below the near range of 0.2.
        world.Sensor.NearRange = 0.2f;
        Simulation().LoadWorld(std::move(world));
        Rig rig = MakeRig(c.Mode);
        Look(c.Position, c.Euler);
        EXPECT_TRUE(rig.Planes->GetTrackables().empty()) << c.What;
        engine::DestroyImmediate(rig.Origin->GetSceneObject());
    }
}

TEST_F(ARPlaneManagerTest, WithoutPlanesCapabilityThereIsNoSubsystem) {
    MakePhone({{"planes", false}});
    Rig rig = MakeRig(PlaneDetectionMode::Both);
    Look(standing, atTable);
    EXPECT_EQ(rig.Planes->GetSubsystem(), nullptr);
    EXPECT_TRUE(rig.Planes->GetTrackables().empty());
    // Searches the whole scene too, so a plane object created outside the manager's list would
    // also be found.
    EXPECT_TRUE(engine::SceneObject::FindObjectsOfType<xr::ARPlane>(true).empty());
}

TEST_F(ARPlaneManagerTest, StoppedOrDestroyedSubsystemDetectsNothing) {
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    // Disabling stops the subsystem but keeps it, so it can still be asked whether it is running.
    rig.Planes->SetEnabled(false);
    EXPECT_FALSE(rig.Planes->GetSubsystem()->IsRunning());
    Look(standing, atTable);
    EXPECT_TRUE(rig.Planes->GetTrackables().empty());
    // Enabled again first, so that the empty result at the end is due to the destroyed subsystem
    // and not to a disabled manager.
    rig.Planes->SetEnabled(true);
    rig.Planes->GetSubsystem()->Destroy();
    EXPECT_EQ(rig.Planes->GetSubsystem(), nullptr);
    Look(standing, atTable);
    EXPECT_TRUE(rig.Planes->GetTrackables().empty());
}

TEST_F(ARPlaneManagerTest, SessionResetRemovesPlanesThenFindsThemAnew) {
    engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    Subscribe(*rig.Planes);
    std::vector<engine::SceneObject*> removedObjects;
    // The handler follows pointers to the removed planes, so their objects must still exist while
    // the event runs.
    rig.Planes->planesChanged.Add([&](const xr::ARPlanesChangedEventArgs& _args) {
        for (xr::ARPlane* p : _args.removed) removedObjects.push_back(p->GetSceneObject());
    });
    // A new session tracks from its second frame; planes are observed only from then on.
    engine.Step();
    engine.Step();
    ASSERT_EQ(xr::ARSession::GetState(), xr::ARSessionState::SessionTracking);
    Look(standing, atTable);
    // The id is copied, since the plane itself is gone after the reset.
    const xr::TrackableId first = rig.Planes->GetTrackables().at(0)->GetTrackableId();
    // A Ref turns false once its object is destroyed, which a raw pointer could not show.
    engine::Ref<engine::SceneObject> object(rig.Planes->GetTrackables()[0]->GetSceneObject());

    // The reset reports the removal at once: event and empty list are checked before the next
    // step, and the object is destroyed by the end of that step.
    engine::SceneObject::FindObjectOfType<xr::ARSession>()->Reset();
    EXPECT_EQ(events.back(), (Counts{0, 0, 1}));
    EXPECT_TRUE(rig.Planes->GetTrackables().empty());
    engine.Step();
    EXPECT_FALSE(object);  // destroyed after the event

    Look(standing, atTable);
    ASSERT_EQ(rig.Planes->GetTrackables().size(), 1u);
    EXPECT_NE(rig.Planes->GetTrackables()[0]->GetTrackableId(), first);  // ids are never reused
}

} // namespace

namespace {

// One glimpse is not enough: a cell counts once seen in FramesToObserve frames.
TEST_F(ARPlaneManagerTest, APlaneIsAddedOnlyAfterAFewFramesOfObservation) {
    // Poses are set directly here, because Look would run through the frames this test wants to
    // count.
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    Simulation().GetMotion().SetPose(standing, atTable);
    // Runs one step fewer than FramesToObserve and expects no plane after any of them; the single
    // step after the loop completes the count.
    for (int frame = 1; frame < xr::ARPlaneManager::FramesToObserve; ++frame) {
        engine.Step();
        EXPECT_TRUE(rig.Planes->GetTrackables().empty()) << "frame " << frame;
    }
    engine.Step();
    EXPECT_EQ(rig.Planes->GetTrackables().size(), 1u);
    // Glimpses of another view, interrupted, add up to the same observation.
    Rig other = MakeRig(PlaneDetectionMode::Horizontal);
    // The table is seen in FramesToObserve frames, but never in two in a row. A count that started
    // over at each miss would stay at one and never add the plane.
    for (int frame = 0; frame < xr::ARPlaneManager::FramesToObserve; ++frame) {
        Simulation().GetMotion().SetPose(standing, atTable);
        engine.Step();
        Simulation().GetMotion().SetPose(standing, {-60.f, 0.f, 0.f});  // the ceiling: nothing
        engine.Step();
    }
    EXPECT_EQ(other.Planes->GetTrackables().size(), 1u);
}

} // namespace
