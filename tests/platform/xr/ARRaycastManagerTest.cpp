/*
 * Casts rays at a table and a wall that plane detection has already found, and checks which hits
 * come back, with their order, type and pose. The fixture looks at the room once, so that both
 * planes are known, and keeps a pointer to each; the tests then cast without stepping another
 * frame. The last test uses the plain world fixture, as it needs no planes.
 */
#include <vector>

#include "support/XRWorldTestSupport.h"

namespace {

using tessel_test::XRWorldTest;
using xr::TrackableType;

// A rig that has seen the whole table and the wall, then a fixed camera for casts.
class ARRaycastManagerTest : public XRWorldTest {
protected:
    void SetUp() override {
        MakePhone();
        Simulation().LoadWorld(tessel_test::SmallRoom());
        rig = MakeRig(xr::PlaneDetectionMode::Both);
        Look({0.f, 2.5f, 0.5f}, {45.f, 0.f, 0.f});  // high above, the whole table and wall in view
        // Both planes must be known here, or a pointer set below would stay null.
        ASSERT_EQ(rig.Planes->GetTrackables().size(), 2u);
        for (xr::ARPlane* p : rig.Planes->GetTrackables())
            (p->GetAlignment() == xr::PlaneAlignment::Vertical ? wall : table) = p;
    }
    // Starts from a list holding one stale hit, so a miss that left the list alone would fail the
    // check against the return value. The direction may have any length but zero, since it is
    // normalised here.
    std::vector<xr::ARRaycastHit> Cast(glm::vec3 _origin, glm::vec3 _direction, TrackableType _types) {
        std::vector<xr::ARRaycastHit> hits{xr::ARRaycastHit{}};  // the list is cleared first
        const bool any = rig.Raycasts->Raycast(render::Ray{_origin, glm::normalize(_direction)}, hits, _types);
        EXPECT_EQ(any, !hits.empty());
        return hits;
    }
    Rig rig;
    xr::ARPlane* table = nullptr;
    xr::ARPlane* wall = nullptr;
};

TEST_F(ARRaycastManagerTest, PlaneHitsComeNearestFirstWithThePlanesRotation) {
    // From standing height towards the table's far part: the table, then the wall behind it.
    auto hits = Cast({0.f, 1.5f, 0.f}, {0.f, -0.75f, 1.7f}, TrackableType::PlaneWithinInfinity);
    // The ray drops from 1.5 to the table's height of 0.75 over 1.7 forward, so the first hit is
    // at z = 1.7 and its distance is the length of (0, -0.75, 1.7), about 1.86.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].trackable, table);
    EXPECT_EQ(hits[1].trackable, wall);
    EXPECT_LT(hits[0].distance, hits[1].distance);
    EXPECT_NEAR(hits[0].pose.Position.y, 0.75f, 1e-4f);
    EXPECT_NEAR(hits[0].pose.Position.z, 1.7f, 1e-4f);
    EXPECT_EQ(hits[0].pose.Rotation, table->GetTransform()->GetRotation());
    EXPECT_EQ(hits[0].trackableId, table->GetTrackableId());
    EXPECT_NEAR(hits[0].distance, glm::length(glm::vec3(0.f, -0.75f, 1.7f)), 1e-4f);
}

TEST_F(ARRaycastManagerTest, FiltersByPolygonBoundsAndInfinity) {
    // The straight up and down rays run parallel to the wall, so only the table can answer them.
    // At x = 1 the ray meets the table's plane outside its outline, so it counts only as
    // PlaneWithinInfinity and is dropped when the polygon is asked for.
    struct Case {
        const char* What;
        glm::vec3 Origin, Direction;
        TrackableType Types;
        std::vector<TrackableType> Expected;  // per hit, nearest first
    } cases[] = {
        {"inside the table", {0.f, 1.5f, 1.5f}, {0.f, -1.f, 0.f}, TrackableType::PlaneWithinPolygon,
         {TrackableType::PlaneWithinPolygon}},
        {"beside the table", {1.f, 1.5f, 1.5f}, {0.f, -1.f, 0.f}, TrackableType::PlaneWithinPolygon, {}},
        {"beside the table, infinite", {1.f, 1.5f, 1.5f}, {0.f, -1.f, 0.f}, TrackableType::Planes,
         {TrackableType::PlaneWithinInfinity}},
        {"from below, either side counts", {0.f, 0.2f, 1.5f}, {0.f, 1.f, 0.f}, TrackableType::PlaneWithinPolygon,
         {TrackableType::PlaneWithinPolygon}},
        {"pointing away", {0.f, 1.5f, 1.5f}, {0.f, 1.f, 0.f}, TrackableType::Planes, {}},
        {"parallel to the table", {0.f, 0.75f, 0.f}, {1.f, 0.f, 0.f}, TrackableType::Planes, {}},
        {"only images asked", {0.f, 1.5f, 1.5f}, {0.f, -1.f, 0.f}, TrackableType::Image, {}},
    };
    for (const Case& c : cases) {
        std::vector<TrackableType> types;
        for (const auto& hit : Cast(c.Origin, c.Direction, c.Types)) types.push_back(hit.hitType);
        EXPECT_EQ(types, c.Expected) << c.What;
    }
}

TEST_F(ARRaycastManagerTest, ScreenPointsUseTheOriginsCamera) {
    // Camera straight above the table looking down: the screen centre hits it.
    rig.Driver->SetEnabled(false);
    // With the driver off, the device pose can't overwrite the pose set by hand.
    rig.Camera->GetTransform()->SetPosition({0.f, 1.5f, 1.5f});
    rig.Camera->GetTransform()->SetEulerAngles({90.f, 0.f, 0.f});
    std::vector<xr::ARRaycastHit> hits;
    ASSERT_TRUE(rig.Raycasts->Raycast(glm::vec2(180.f, 320.f), hits, TrackableType::PlaneWithinPolygon));
    EXPECT_EQ(hits.at(0).trackable, table);
    EXPECT_NEAR(glm::distance(hits[0].pose.Position, glm::vec3(0.f, 0.75f, 1.5f)), 0.f, 1e-3f);
}

TEST_F(ARRaycastManagerTest, DisabledOrInactivePlanesGiveNoHits) {
    table->GetSceneObject()->SetActive(false);  // only planes active in the hierarchy count
    EXPECT_TRUE(Cast({0.f, 1.5f, 1.5f}, {0.f, -1.f, 0.f}, TrackableType::PlaneWithinPolygon).empty());
    // Active again, so that the next miss can only come from the disabled manager.
    table->GetSceneObject()->SetActive(true);
    rig.Raycasts->SetEnabled(false);
    EXPECT_TRUE(Cast({0.f, 1.5f, 1.5f}, {0.f, -1.f, 0.f}, TrackableType::PlaneWithinPolygon).empty());
}

TEST_F(XRWorldTest, RaycastsNeedTheArCapability) {
    MakePhone({{"ar", false}});
    Rig rig = MakeRig();
    EXPECT_EQ(rig.Raycasts->GetSubsystem(), nullptr);
    std::vector<xr::ARRaycastHit> hits;
    // Without a subsystem a cast is simply a miss.
    EXPECT_FALSE(rig.Raycasts->Raycast(render::Ray{}, hits));
}

} // namespace
