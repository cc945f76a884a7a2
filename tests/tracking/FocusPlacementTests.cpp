// The focus placement of world tracking: the reticle reports at the screen centre and the
// one placement at the last hit.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "tracking/FocusPlacement.h"
#include "tracking/InteractionTest.h"
#include "tracking/TrackingTestSupport.h"
#include "tracking/support/TrackingWorld.h"

namespace tessel_test {
namespace {

using TesselModule::Runtime::Cores::Interactions::FocusPlacement;
using TesselModule::Runtime::Cores::Interactions::FocusState;

// The fields follow the argument order of OnFocusStateChange, so the handler can fill a report by
// position.
struct Report {
    bool Focused;
    bool NeedToHide;
    glm::vec3 Point;
    glm::quat Rotation;
};

// Sets up the free placement experience through the factory, then records what its placement
// reports. The tests pose the phone, step frames and compare the reports with the placement's own
// state. The placement belongs to the scene, so the fixture keeps only a plain pointer to it.
class FocusPlacementTest : public TrackingWorldTest {
protected:
    void SetUp() override {
        TrackingWorldTest::SetUp();
        // A fatal failure in the base set-up ends only that function, so without this check the
        // set-up would go on with a half-built world.
        if (HasFatalFailure()) return;
        auto task = GetFactory().InitializeARAlgorithmByARProperty(Experience(TrackerType::Freeplaceslam), content);
        ASSERT_TRUE(StepUntilDone(task));
        ASSERT_FALSE(task.IsFaulted());
        focus = dynamic_cast<FocusPlacement*>(GetFactory().GetPlacement());
        ASSERT_NE(focus, nullptr);
        // Subscribed after the set-up has finished, so the list holds nothing from the frames that
        // set-up took.
        focus->OnFocusStateChange += [this](bool _focused, bool _hide, glm::vec3 _point, glm::quat _rotation) {
            reports.push_back({_focused, _hide, _point, _rotation});
        };
        table = PlaneCentre(FindWorldPlane("table"));
    }
    // Looks straight down at the table from 1 m until the centre ray hits it.
    void FindTheTable() {
        LookFrom(table + glm::vec3(0.f, 1.f, 0.f), table);
        ASSERT_TRUE(StepUntil([&] { return focus->GetFocusState() == FocusState::Found; }, 120)) << "the table was never found";
    }
    // The reports of the next _frames frames.
    std::vector<Report> ReportsOf(int _frames) {
        StepFrames(1);  // the camera takes the new pose in this frame
        // Drops the reports made under the earlier pose and in the settling frame. ReportsOf(2)
        // therefore steps three frames and returns the reports of the last two.
        reports.clear();
        StepFrames(_frames);
        return reports;
    }
    engine::Transform& CameraTransform() { return *render::Camera::GetMain()->GetTransform(); }

    // Created with the fixture object, before SetUp runs and passes it to the factory.
    engine::Ref<catalog::TemplateAsset> content = MakeTemplate("Content", kContentTemplate);
    FocusPlacement* focus = nullptr;
    std::vector<Report> reports;
    glm::vec3 table{0.f};
};

TEST_F(FocusPlacementTest, CameraDownAtTheTableReportsTheHit) {
    FindTheTable();
    // Three frames have to give three reports: the event is raised in each frame of the search,
    // not just when the state changes.
    const auto seen = ReportsOf(3);
    ASSERT_EQ(seen.size(), 3u);
    for (const Report& report : seen) {
        EXPECT_TRUE(report.Focused);
        EXPECT_FALSE(report.NeedToHide);
        EXPECT_NEAR(report.Point.x, table.x, 1e-3f);
        EXPECT_NEAR(report.Point.y, table.y, 1e-3f);
        EXPECT_NEAR(report.Point.z, table.z, 1e-3f);
        // Compared exactly, because the event has to carry the same hit that the getters return,
        // not a second calculation of it.
        EXPECT_EQ(report.Point, focus->GetHitPosition());
        EXPECT_EQ(report.Rotation, focus->GetHitRotation());
    }
}

TEST_F(FocusPlacementTest, AtTheHorizonTheReticleHides) {
    // Half a metre above the table top with no pitch, so the centre ray runs level over the table
    // and never comes down to it.
    PointPhone(table + glm::vec3(0.f, 0.5f, -1.5f), {0.f, 0.f, 0.f});
    const auto seen = ReportsOf(2);
    ASSERT_EQ(seen.size(), 2u);
    for (const Report& report : seen) {
        EXPECT_FALSE(report.Focused);
        EXPECT_TRUE(report.NeedToHide);
        // While the reticle is hidden the pose is only a filler: the zero point and the identity
        // rotation, whose w comes first.
        EXPECT_EQ(report.Point, glm::vec3(0.f));
        EXPECT_EQ(report.Rotation, glm::quat(1.f, 0.f, 0.f, 0.f));
    }
    EXPECT_EQ(focus->GetFocusState(), FocusState::Finding);
}

TEST_F(FocusPlacementTest, TiltedDownOffTheTableTheGuideFacesBack) {
    // Behind the room's floor, 30 degrees down and facing away: the centre ray meets no plane.
    PointPhone({0.f, -0.5f, -3.f}, {30.f, 180.f, 0.f});
    const auto seen = ReportsOf(1);
    ASSERT_EQ(seen.size(), 1u);
    const Report& report = seen.front();
    // The third combination of the flags: nothing is hit, yet the reticle stays visible as a
    // guide. A hit gives true and false, the horizon false and true.
    EXPECT_FALSE(report.Focused);
    EXPECT_FALSE(report.NeedToHide);
    const glm::vec3 forward = CameraTransform().Forward();
    const glm::vec3 expected = CameraTransform().GetPosition() + forward;  // 1 m along the centre ray
    EXPECT_NEAR(glm::distance(report.Point, expected), 0.f, 1e-3f);
    // The guide's forward is the horizontal direction back toward the camera.
    const glm::vec3 guideForward = report.Rotation * glm::vec3(0.f, 0.f, 1.f);
    // Pitched 30 degrees down and turned by 180, forward is about (0, -0.5, -0.87). Without its
    // height and normalized it is (0, 0, -1), so back is (0, 0, 1). This needs a view that is not
    // straight down, or the horizontal part would have no length.
    const glm::vec3 back = -glm::normalize(glm::vec3(forward.x, 0.f, forward.z));
    EXPECT_NEAR(glm::distance(guideForward, back), 0.f, 1e-3f);
    // The guide turns only about the vertical axis; the camera's pitch must not tilt it.
    EXPECT_NEAR((report.Rotation * glm::vec3(0.f, 1.f, 0.f)).y, 1.f, 1e-4f);
}

TEST_F(FocusPlacementTest, PlacesOnceAndThenStopsReporting) {
    FindTheTable();
    // Ten centimetres beside the hit, so that the anchor's position and the instance's can be told
    // apart below.
    const glm::vec3 where = focus->GetHitPosition() + glm::vec3(0.1f, 0.f, 0.f);
    const glm::quat turn = engine::Transform::EulerToQuat({0.f, 30.f, 0.f});
    focus->InstanceToPlace(where, turn);
    // The repeated call must have no effect; the count of anchors below proves it.
    focus->InstanceToPlace(where, turn);

    std::vector<engine::SceneObject*> anchors;
    // Goes through all transforms, because Find returns a single object and would not reveal a
    // second anchor.
    for (auto* transform : engine::SceneObject::FindObjectsOfType<engine::Transform>())
        if (transform->GetSceneObject()->GetName() == "PlacementAnchor") anchors.push_back(transform->GetSceneObject());
    ASSERT_EQ(anchors.size(), 1u);
    engine::Transform* anchor = anchors.front()->GetTransform();
    EXPECT_EQ(anchor->GetParent()->GetSceneObject()->GetName(), "Trackables");
    // The anchor sits where the reticle found the table (straight below the camera: the centre
    // of the table top), lying flat on it.
    EXPECT_NEAR(glm::distance(anchor->GetPosition(), table), 0.f, 1e-3f);
    EXPECT_NEAR((anchor->GetRotation() * glm::vec3(0.f, 1.f, 0.f)).y, 1.f, 1e-4f);
    ASSERT_EQ(anchor->GetChildCount(), 1u);
    engine::Transform* instance = anchor->GetChild(0);
    // Tests for a prefix, so the instance's name may carry a suffix after the template's name.
    EXPECT_EQ(instance->GetSceneObject()->GetName().rfind("Content", 0), 0u);
    // The instance stands at the requested world position although it is a child of the anchor,
    // which stays at the hit.
    EXPECT_NEAR(glm::distance(instance->GetPosition(), where), 0.f, 1e-4f);
    // A quaternion and its negative are the same rotation, so the absolute dot product is 1 when
    // the two match.
    EXPECT_NEAR(glm::abs(glm::dot(instance->GetRotation(), turn)), 1.f, 1e-4f);

    EXPECT_FALSE(focus->IsSearching());
    // Placing also lets go of the template, besides ending the search and its reports.
    EXPECT_FALSE(focus->PlacementPrefab);
    EXPECT_TRUE(ReportsOf(3).empty());
}

TEST_F(FocusPlacementTest, PlacingWhileFindingDoesNothing) {
    PointPhone(table + glm::vec3(0.f, 0.5f, -1.5f), {0.f, 0.f, 0.f});
    StepFrames(2);
    focus->InstanceToPlace(table, glm::quat(1.f, 0.f, 0.f, 0.f));
    EXPECT_EQ(engine::SceneObject::Find("PlacementAnchor"), nullptr);
    // A refused placement leaves the search running, so a later hit can still be used.
    EXPECT_TRUE(focus->IsSearching());
}

TEST_F(FocusPlacementTest, SetStateRefusesValuesOutsideTheEnumeration) {
    // The cast yields a value the enumeration does not declare. The valid call after it sets the
    // state directly, without any hit.
    EXPECT_THROW(focus->SetState(static_cast<FocusState>(2)), engine::InvalidEnumArgumentError);
    EXPECT_NO_THROW(focus->SetState(FocusState::Found));
    EXPECT_EQ(focus->GetFocusState(), FocusState::Found);
}

TEST_F(FocusPlacementTest, DisablingEndsTheSearchForGood) {
    focus->SetEnabled(false);
    EXPECT_FALSE(focus->IsSearching());
    EXPECT_TRUE(focus->OnFocusStateChange.IsEmpty());
    focus->SetEnabled(true);
    LookFrom(table + glm::vec3(0.f, 1.f, 0.f), table);
    StepFrames(30);  // the table is in view, but the search does not restart
    // Disabling has removed the subscribers, so an empty report list alone would not show that the
    // search stays off. The unchanged state does.
    EXPECT_EQ(focus->GetFocusState(), FocusState::Finding);
    EXPECT_TRUE(reports.empty());
}

TEST_F(FocusPlacementTest, TheSearchPointIsTheScreenCentreInWholePixels) {
    device::DeviceProfile profile = CurrentProfile();
    // Odd sizes make the rounding visible: 1081 / 2 = 540.5 becomes 540, and 2341 / 2 = 1170.5
    // becomes 1170.
    profile.Screen.Width = 1081;
    profile.Screen.Height = 2341;
    ReplacePhone(profile);
    // Initialized after the phone was replaced, so its centre is worked out from the new screen.
    FocusPlacement* fresh = engine::SceneObject::Create("Probe")->AddComponent<FocusPlacement>();
    fresh->Initialize();
    EXPECT_EQ(fresh->GetCenter(), glm::vec3(540.f, 1170.f, 1.f));
}

// The alternative set-up from the built-in templates.
using InteractionSetUpTest = TrackingWorldTest;

// Uses the plain world fixture, because FocusPlacementTest would already have built a placement
// through the factory.
TEST_F(InteractionSetUpTest, BuildsASearchingPlacementFromTheBuiltInTemplates) {
    auto content = MakeTemplate("Content", kContentTemplate);
    auto task = TesselModule::Runtime::Cores::Interactions::InteractionTest::Initialize(content);
    ASSERT_TRUE(StepUntilDone(task));
    auto* focus = dynamic_cast<FocusPlacement*>(task.Get());
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetSceneObject()->GetName(), "FocusPlacement");
    EXPECT_TRUE(focus->IsSearching());
    EXPECT_EQ(focus->PlacementPrefab, content);
    EXPECT_NE(engine::SceneObject::Find("FocusGroup"), nullptr);
}

} // namespace
} // namespace tessel_test
