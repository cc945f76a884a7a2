/*
 * Moves a simulated phone's view around a small room and checks what the point cloud manager
 * reports for each look. All points seen gather in one cloud, which is added with the first
 * points, updated when new ones come into view and removed by a session reset. A second test
 * repeats a view without the capability.
 */
#include <vector>

#include "platform/xr/ARSession.h"
#include "support/XRWorldTestSupport.h"

namespace {

using tessel_test::XRWorldTest;

TEST_F(XRWorldTest, PointCloudIsAddedOnTheFirstPointAndGrows) {
    MakePhone();
    Simulation().LoadWorld(tessel_test::SmallRoom());
    Rig rig = MakeRig();
    std::vector<std::pair<char, size_t>> events;  // kind, point count
    rig.Points->pointCloudsChanged.Add([&](const xr::ARPointCloudChangedEventArgs& _args) {
        for (auto* c : _args.added) events.push_back({'a', c->GetPositions().size()});
        for (auto* c : _args.updated) events.push_back({'u', c->GetPositions().size()});
        for (auto* c : _args.removed) events.push_back({'r', c->GetPositions().size()});
    });
    Look({0.f, 1.5f, 0.f}, {0.f, 180.f, 0.f});  // facing away: nothing yet
    EXPECT_TRUE(rig.Points->GetTrackables().empty());
    Look({0.f, 1.5f, 0.f}, {45.f, 0.f, 0.f});  // the table's points only
    Look({0.f, 1.5f, 0.f}, {45.f, 0.f, 0.f});  // nothing new: no event
    Look({0.f, 1.5f, 0.f}, {-5.f, 0.f, 0.f});  // the wall's too
    // The table gives 3 points and the wall 3 more, so the update carries the whole cloud of 6.
    // The repeated look would show up here as an extra entry.
    EXPECT_EQ(events, (std::vector<std::pair<char, size_t>>{{'a', 3}, {'u', 6}}));

    ASSERT_EQ(rig.Points->GetTrackables().size(), 1u);
    xr::ARPointCloud* cloud = rig.Points->GetTrackables()[0];
    EXPECT_EQ(cloud->GetTransform()->GetParent(), rig.Origin->TrackablesParent.Get());
    EXPECT_EQ(cloud->GetSceneObject()->GetName(), "ARPointCloud " + cloud->GetTrackableId().ToString());
    EXPECT_EQ(cloud->GetPositions().front(), glm::vec3(-0.3f, 0.75f, 1.4f));  // session space = the cloud's space

    engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>()->Reset();
    // No frame is stepped after the reset, so the removal is reported within the line above, with
    // the cloud still holding its points.
    EXPECT_EQ(events.back(), (std::pair<char, size_t>{'r', 6}));
    EXPECT_TRUE(rig.Points->GetTrackables().empty());
}

TEST_F(XRWorldTest, PointCloudNeedsItsCapability) {
    MakePhone({{"pointCloud", false}});
    Simulation().LoadWorld(tessel_test::SmallRoom());
    Rig rig = MakeRig();
    Look({0.f, 1.5f, 0.f}, {45.f, 0.f, 0.f});
    EXPECT_EQ(rig.Points->GetSubsystem(), nullptr);
    EXPECT_TRUE(rig.Points->GetTrackables().empty());
}

} // namespace
