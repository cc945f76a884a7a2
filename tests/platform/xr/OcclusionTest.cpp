// What stands between the camera and a surface hides it: occluder boxes, walls, the living
// room's cupboard; planes grow over the frames a surface is seen in.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/xr/SensorDepth.h"
#include "support/XRWorldTestSupport.h"

namespace {

using tessel_test::Area;
using tessel_test::XRWorldTest;
using xr::PlaneDetectionMode;

// A 0.5 m box standing in front of the wall's middle feature point (0, 1.6, 2.5).
xr::WorldOccluder Box() {
    xr::WorldOccluder box;
    box.Name = "box";
    box.Size = glm::vec3(0.5f);
    box.Pose.Position = {0.f, 1.6f, 1.8f};
    return box;
}

class OcclusionTest : public XRWorldTest {
protected:
    void SetUp() override { MakePhone(); }

    // The world plane a reported plane stands for, by its session pose.
    std::vector<std::string> Found(const xr::ARPlaneManager& _manager) {
        std::vector<std::string> ids;
        // Matches by position alone, within 0.1 mm: two world planes sharing a centre would both
        // be listed for one reported plane.
        for (xr::ARPlane* plane : _manager.GetTrackables())
            for (const xr::WorldPlane& world : Simulation().GetWorld().Planes)
                if (glm::length(world.Pose.Position - plane->GetSessionPose().Position) < 1e-4f) ids.push_back(world.Id);
        // Sorted so that a result can be compared with a literal list whatever order the manager
        // reports in.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void LoadLivingRoom() {
        // A failed ASSERT returns from this helper only; the calling test still runs on.
        ASSERT_TRUE(Simulation().LoadWorldFile(std::filesystem::path(TESSEL_XR_SOURCE_DIR) / "samples/worlds/living-room.json"));
    }
};

TEST_F(OcclusionTest, TheDepthImageHidesWhatIsBehindABoxUntilTheBoxMoves) {
    xr::SimulatedWorld world = tessel_test::SmallRoom();
    world.Occluders.push_back(Box());
    Simulation().LoadWorld(std::move(world));
    Simulation().GetMotion().SetPose({0.f, 1.5f, 0.f}, {0.f, 0.f, 0.f});
    // The box spans x -0.25 to 0.25, y 1.35 to 1.85 and z 1.55 to 2.05. The line from the camera
    // to the first point enters its near face at y 1.56; the line to the second passes z 1.55 at x
    // 0.62, well clear of it.
    const glm::vec3 behind{0.f, 1.6f, 2.5f}, beside{1.f, 1.0f, 2.5f};
    EXPECT_FALSE(Simulation().GetSensorDepth().Sees(behind));
    EXPECT_TRUE(Simulation().GetSensorDepth().Sees(beside));
    EXPECT_TRUE(Simulation().GetSensorDepth().Sees({0.f, 1.6f, 1.5f})) << "in front of the box";

    // The point where the line from the camera to the second target crosses z 1.8: 1.8 / 2.5 =
    // 0.72 of the way, so x = 0.72 and y = 1.5 - 0.72 * 0.5 = 1.14. Centred there, the box covers
    // x 0.47 to 0.97 and leaves the first target in the open.
    const glm::vec3 onTheWayBeside{0.72f, 1.14f, 1.8f};
    xr::Pose moved;
    moved.Position = onTheWayBeside;
    ASSERT_TRUE(Simulation().MoveOccluder("box", moved));
    EXPECT_TRUE(Simulation().GetSensorDepth().Sees(behind));
    EXPECT_FALSE(Simulation().GetSensorDepth().Sees(beside));
    // A name that no occluder has is reported by the return value.
    EXPECT_FALSE(Simulation().MoveOccluder("sofa", {}));
    // The box's visual moved with it.
    engine::SceneObject* visual = engine::SceneObject::Find("[Simulated World]")->GetTransform()->Find("box")->GetSceneObject();
    EXPECT_EQ(visual->GetTransform()->GetLocalPosition(), onTheWayBeside);
    // The box's size is carried by the visual's scale, which a move must leave as it was.
    EXPECT_EQ(visual->GetTransform()->GetLocalScale(), glm::vec3(0.5f));
}

TEST_F(OcclusionTest, FeaturePointsComeFromTheVisibleWorldOnly) {
    // The run without the box proves that the point is normally reported, so its absence in the
    // second run is the box's doing.
    for (const bool boxed : {false, true}) {
        xr::SimulatedWorld world = tessel_test::SmallRoom();
        if (boxed) world.Occluders.push_back(Box());
        Simulation().LoadWorld(std::move(world));
        Rig rig = MakeRig();
        Look({0.f, 1.5f, 0.f}, {10.f, 0.f, 0.f});
        ASSERT_EQ(rig.Points->GetTrackables().size(), 1u);
        const std::vector<glm::vec3>& seen = rig.Points->GetTrackables()[0]->GetPositions();
        // std::find compares exactly, so this relies on feature points being reported with the
        // very coordinates the world gives them.
        const bool hidden = std::find(seen.begin(), seen.end(), glm::vec3(0.f, 1.6f, 2.5f)) == seen.end();
        EXPECT_EQ(hidden, boxed) << (boxed ? "behind the box" : "in the open");
        EXPECT_NE(std::find(seen.begin(), seen.end(), glm::vec3(1.f, 1.0f, 2.5f)), seen.end());
        // Each pass builds its own rig; without this the first one would live on into the second
        // pass.
        engine::DestroyImmediate(rig.Origin->GetSceneObject());
    }
}

TEST_F(OcclusionTest, NoPlaneIsFoundBehindAnother) {
    xr::SimulatedWorld world = tessel_test::SmallRoom();
    xr::WorldPlane shelf;  // beyond the wall, in view through it were it not there
    shelf.Id = "shelf";
    shelf.Pose.Position = {0.f, 1.f, 3.2f};
    shelf.Polygon = {{-0.5f, -0.3f}, {0.5f, -0.3f}, {0.5f, 0.3f}, {-0.5f, 0.3f}};
    world.Planes.push_back(shelf);
    xr::WorldPlane floorUnderTable;  // hidden by the table top from above
    floorUnderTable.Id = "rug";
    floorUnderTable.Pose.Position = {0.f, 0.1f, 1.5f};
    floorUnderTable.Polygon = {{-0.4f, -0.3f}, {0.4f, -0.3f}, {0.4f, 0.3f}, {-0.4f, 0.3f}};
    world.Planes.push_back(floorUnderTable);
    Simulation().LoadWorld(std::move(world));
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    Look({0.f, 1.5f, 1.5f}, {90.f, 0.f, 0.f});  // straight down onto the table
    engine.StepFrames(10);
    // Comparing the whole list rules out the rug and also a stray report of another plane.
    EXPECT_EQ(Found(*rig.Planes), std::vector<std::string>{"table"});
    Look({0.f, 1.5f, -0.5f}, {20.f, 0.f, 0.f});  // the wall in the way of the shelf
    engine.StepFrames(10);
    const std::vector<std::string> found = Found(*rig.Planes);
    // Other planes may well be found from here, so just the shelf is checked for.
    EXPECT_EQ(std::count(found.begin(), found.end(), "shelf"), 0);
}

TEST_F(OcclusionTest, APlaneBehindTheCupboardIsFoundOnlyOnceTheCameraSeesIt) {
    LoadLivingRoom();
    const xr::WorldPlane* stool = Simulation().GetWorld().FindPlane("stool");
    ASSERT_NE(stool, nullptr);
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    Simulation().GetMotion().LookAt({0.f, 0.f, 0.f}, stool->Pose.Position);  // the cupboard in the way
    engine.StepFrames(30);
    std::vector<std::string> found = Found(*rig.Planes);
    EXPECT_EQ(std::count(found.begin(), found.end(), "stool"), 0) << "hidden behind the cupboard";
    // Finding the floor in the same 30 frames shows that detection had time to work, so the
    // missing stool is down to the cupboard.
    EXPECT_EQ(std::count(found.begin(), found.end(), "floor"), 1) << "the floor beside the cupboard is seen";

    Simulation().GetMotion().LookAt({1.6f, -0.2f, 1.2f}, stool->Pose.Position);  // over the cupboard
    // No frame to spare: once in view, the stool must be reported by the last of these steps.
    engine.StepFrames(xr::ARPlaneManager::FramesToObserve);
    found = Found(*rig.Planes);
    EXPECT_EQ(std::count(found.begin(), found.end(), "stool"), 1);
}

// Panning across the floor: each frame sees a new strip, and the plane grows update by update.
TEST_F(OcclusionTest, APlaneGrowsOverTheFramesAsTheCameraPans) {
    LoadLivingRoom();
    Rig rig = MakeRig(PlaneDetectionMode::Horizontal);
    std::vector<float> floorAreas;
    rig.Planes->planesChanged.Add([&](const xr::ARPlanesChangedEventArgs& _args) {
        // The first report of a plane comes in added and later ones in updated; taking both keeps
        // the areas in the order they were reported.
        for (const auto* list : {&_args.added, &_args.updated})
            for (xr::ARPlane* plane : *list)
                if (plane->GetSessionPose().Position.y < -1.4f) floorAreas.push_back(Area(plane->GetBoundary()));
    });
    // Yaw runs from -60 to 60 degrees in steps of 3 while the pitch stays at 50. The comma keeps
    // the engine step inside the loop body, so each pose gets a frame of its own.
    for (int frame = 0; frame <= 40; ++frame)
        Simulation().GetMotion().SetPose({-1.f, 0.f, 0.f}, {50.f, -60.f + 3.f * float(frame), 0.f}), engine.Step();
    ASSERT_GE(floorAreas.size(), 5u);
    // Equal neighbours pass, so an update may leave the area unchanged but must not shrink it; the
    // next check demands real growth.
    EXPECT_TRUE(std::is_sorted(floorAreas.begin(), floorAreas.end()));
    EXPECT_GT(floorAreas.back(), floorAreas.front() * 2.f);
}

} // namespace
