// World tracking in the living room: plane detection per experience, its release, and the
// point cloud on devices without support.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/xr/ARPlane.h"
#include "platform/xr/ARPlaneManager.h"
#include "platform/xr/ARSessionOrigin.h"
#include "platform/xr/TrackedPoseDriver.h"
#include "tracking/PlaneDetectionAlgorithm.h"
#include "tracking/TrackingTestSupport.h"
#include "tracking/support/TrackingWorld.h"

namespace tessel_test {
namespace {

using TesselModule::Runtime::Cores::ARAlgorithm::PlaneDetectionAlgorithm;

// Sets up world-tracking experiences through the factory, walks the phone past the table and the
// wall, and reads back the planes found. SetUpWorldTracking must run before Planes, and again
// after each Dispose.
class WorldTrackingTest : public TrackingWorldTest {
protected:
    // Steps the asynchronous set-up to its end. A task that is done may still have faulted, so the
    // two are checked separately.
    void SetUpWorldTracking(xr::PlaneDetectionMode _planes = xr::PlaneDetectionMode::Horizontal) {
        auto task = GetFactory().InitializeARAlgorithmByARProperty(Experience(TrackerType::Freeplaceslam, _planes),
                                                                   MakeTemplate("Content", kContentTemplate));
        ASSERT_TRUE(StepUntilDone(task));
        ASSERT_FALSE(task.IsFaulted());
    }
    // Works only while the factory holds a PlaneDetectionAlgorithm, so an experience must have
    // been set up first.
    PlaneDetectionAlgorithm& Planes() { return *dynamic_cast<PlaneDetectionAlgorithm*>(GetFactory().planeDetectorAlgorithm()); }

    // Looks at the table from above, then at the wall from in front, some frames each.
    void TourTableAndWall() {
        const glm::vec3 table = PlaneCentre(FindWorldPlane("table"));
        LookFrom(table + glm::vec3(0.f, 1.f, 0.f), table);
        StepFrames(30);
        const xr::WorldPlane& wall = FindWorldPlane("wall");
        const glm::vec3 centre = PlaneCentre(wall);
        // A plane's polygon lies in its local X and Z, so local Y is its normal. Rotating (0, 2,
        // 0) by the pose gives a point two metres straight out from the wall.
        LookFrom(centre + wall.Pose.Rotation * glm::vec3(0.f, 2.f, 0.f), centre);
        StepFrames(30);
    }
    // The alignments of the planes found (the floor shows around the table).
    std::set<xr::PlaneAlignment> Found() {
        // A set, because several planes may share an alignment: the table and the floor around it
        // both count once as HorizontalUp.
        std::set<xr::PlaneAlignment> found;
        for (const auto& plane : Planes().GetPlaneTrackers())
            if (plane) found.insert(plane->GetAlignment());
        return found;
    }
};

// Each case runs a whole experience and sees the same surfaces, so only the requested mode can
// change the result. In Vertical mode, for instance, the table is in view for 30 frames and must
// still not be reported.
TEST_F(WorldTrackingTest, DetectionModeDecidesWhichPlanesAreFound) {
    struct Case {
        xr::PlaneDetectionMode Mode;
        std::set<xr::PlaneAlignment> Expected;
    };
    const Case cases[] = {
        {xr::PlaneDetectionMode::Horizontal, {xr::PlaneAlignment::HorizontalUp}},
        {xr::PlaneDetectionMode::Vertical, {xr::PlaneAlignment::Vertical}},
        {xr::PlaneDetectionMode::Both, {xr::PlaneAlignment::HorizontalUp, xr::PlaneAlignment::Vertical}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        SetUpWorldTracking(c.Mode);
        EXPECT_EQ(Planes().GetAlgorithm()->GetRequestedDetectionMode(), c.Mode);
        TourTableAndWall();
        EXPECT_EQ(Found(), c.Expected);
        // Ends the experience before the next case; otherwise its horizontal planes could turn up
        // in the Vertical result.
        GetFactory().Dispose();
    }
}

TEST_F(WorldTrackingTest, ASecondExperienceGetsAFreshPlaneManager) {
    SetUpWorldTracking(xr::PlaneDetectionMode::Both);
    TourTableAndWall();
    // Taken as a Ref before Dispose, since it turns false when the manager is destroyed, while a
    // raw pointer could not be tested afterwards.
    engine::Ref<xr::ARPlaneManager> firstManager = Planes().GetAlgorithm();
    std::vector<engine::Ref<engine::SceneObject>> firstPlanes;
    // Keeps the scene objects and not the plane components, because the objects outlive the
    // release and the components do not.
    for (const auto& plane : Planes().GetPlaneTrackers()) firstPlanes.emplace_back(plane->GetSceneObject());
    ASSERT_GE(firstPlanes.size(), 2u);  // table and wall (and the floor around the table)

    GetFactory().Dispose();
    EXPECT_FALSE(firstManager);
    SetUpWorldTracking();
    EXPECT_NE(Planes().GetAlgorithm(), nullptr);
    EXPECT_TRUE(Planes().GetPlaneTrackers().empty());
    // Exactly one manager on the session origin shows that the old component was removed, not
    // merely switched off beside the new one.
    EXPECT_EQ(Rig().SessionOrigin->GetSceneObject()->GetComponents<xr::ARPlaneManager>().size(), 1u);
    // The first experience's planes stay as switched-off objects without their plane component.
    for (const auto& object : firstPlanes) {
        ASSERT_TRUE(object);
        EXPECT_FALSE(object->IsActiveSelf());
        EXPECT_EQ(object->GetComponent<xr::ARPlane>(), nullptr);
    }
    // The new manager reports the table again.
    const glm::vec3 table = PlaneCentre(FindWorldPlane("table"));
    LookFrom(table + glm::vec3(0.f, 1.f, 0.f), table);
    ASSERT_TRUE(StepUntil([&] { return !Planes().GetPlaneTrackers().empty(); }, 60));
}

// Compares the camera before and after the phone moves with tracking released. The driver, session
// origin and raycast manager must all be off after Dispose and on again after the next set-up.
TEST_F(WorldTrackingTest, ReleaseSwitchesOffTheCameraFollowing) {
    SetUpWorldTracking();
    PointPhone({0.f, -0.1f, -1.f}, {0.f, 0.f, 0.f});
    // Lets the camera follow the phone once, so the position frozen later is a tracked one.
    StepFrames(2);
    auto* camera = Rig().TrackedPoseDriver->GetTransform();
    EXPECT_TRUE(Rig().TrackedPoseDriver->IsEnabled());
    EXPECT_TRUE(Rig().SessionOrigin->IsEnabled());

    GetFactory().Dispose();
    EXPECT_FALSE(Rig().TrackedPoseDriver->IsEnabled());
    EXPECT_EQ(Rig().TrackedPoseDriver->GetTrackingType(), xr::TrackingType::RotationAndPosition);
    EXPECT_FALSE(Rig().SessionOrigin->IsEnabled());
    EXPECT_FALSE(Rig().RaycastManager->IsEnabled());
    // Read after Dispose. The phone then moves from (0, -0.1, -1) to (1, -0.1, -2), so a driver
    // still following would change the position. Exact equality is right here because nothing
    // should write to it.
    const glm::vec3 frozen = camera->GetPosition();
    PointPhone({1.f, -0.1f, -2.f}, {0.f, 45.f, 0.f});
    StepFrames(3);
    EXPECT_EQ(camera->GetPosition(), frozen);

    // The next set-up switches them on again.
    SetUpWorldTracking();
    EXPECT_TRUE(Rig().TrackedPoseDriver->IsEnabled());
    EXPECT_TRUE(Rig().SessionOrigin->IsEnabled());
    EXPECT_TRUE(Rig().RaycastManager->IsEnabled());
}

// Both calls must throw instead of quietly doing nothing, and the refusal must leave the plane
// manager enabled.
TEST_F(WorldTrackingTest, PlaneDetectionRefusesPauseAndResume) {
    SetUpWorldTracking();
    EXPECT_THROW(GetFactory().planeDetectorAlgorithm()->PauseAlgorithm(), engine::NotImplementedError);
    EXPECT_THROW(GetFactory().planeDetectorAlgorithm()->ResumeAlgorithm(), engine::NotImplementedError);
    EXPECT_TRUE(Planes().GetAlgorithm()->IsEnabled());
}

// A phone whose AR platform has neither planes nor point clouds.
class WorldTrackingWithoutSurfacesTest : public WorldTrackingTest {
protected:
    // Runs while SetUp makes the phone, before the rig exists, so the managers already find these
    // capabilities missing when they awake.
    void ConfigureProfile(device::DeviceProfile& _profile) override {
        _profile.Capabilities["planes"] = false;
        _profile.Capabilities["pointCloud"] = false;
    }
};

TEST_F(WorldTrackingWithoutSurfacesTest, TheExperienceRunsWithoutThem) {
    // Builds the property by hand because SetUpWorldTracking offers no way to ask for the point
    // cloud visualizer.
    ARProperty property = Experience(TrackerType::Freeplaceslam);
    property.PointCloudVisualizer = true;
    auto task = GetFactory().InitializeARAlgorithmByARProperty(property, MakeTemplate("Content", kContentTemplate));
    ASSERT_TRUE(StepUntilDone(task));
    EXPECT_FALSE(task.IsFaulted());
    EXPECT_FALSE(GetFactory().IsSupportedPlaneDetect());
    EXPECT_FALSE(GetFactory().IsSupportedPointCloud());
    // The point cloud algorithm object exists even without support, but the component it would
    // wrap is null, so callers have to check GetAlgorithm.
    ASSERT_NE(GetFactory().pointCloudAlgorithm(), nullptr);
    EXPECT_EQ(GetFactory().pointCloudAlgorithm()->GetAlgorithm(), nullptr);
    // The plane manager still got its request.
    EXPECT_EQ(Planes().GetAlgorithm()->GetRequestedDetectionMode(), xr::PlaneDetectionMode::Horizontal);
    // Release has to cope with that null component too.
    EXPECT_NO_THROW(GetFactory().Dispose());
}

} // namespace
} // namespace tessel_test
