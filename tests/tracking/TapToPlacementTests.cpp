// Tap placement: taps reach the component through the pointer input's touch report and the
// rig's gesture interactor; each accepted tap on the table places a clone under its anchor.
#include <gtest/gtest.h>

#include <vector>

#include "content/AssetsLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Screen.h"
#include "platform/ui/PointerInput.h"
#include "tracking/TapToPlacement.h"
#include "tracking/TrackingTestSupport.h"
#include "tracking/support/TrackingWorld.h"

namespace tessel_test {
namespace {

using TesselModule::Runtime::Cores::Interactions::TapToPlacement;

// A template-side listener of OnObjectPlaced: one method with the event's two arguments, one
// without any.
class PlacedListener : public engine::Behaviour {
    // The out-of-class DescribeType below has no other declaration in this class, so this macro
    // has to supply it.
    TESSEL_COMPONENT(PlacedListener)
public:
    void OnPlaced(TapToPlacement* _by, engine::SceneObject* _placed) {
        by = _by;
        // Held as a Ref, so a test can ask whether the clone still exists before reading it.
        placed.emplace_back(_placed);
    }
    // With no arguments to record, a count is all that shows this listener ran, and ran once per
    // placement.
    void OnAnyPlacement() { ++bare; }
    TapToPlacement* by = nullptr;
    std::vector<engine::Ref<engine::SceneObject>> placed;
    int bare = 0;
};

// Template JSON refers to these methods by string, so both names must match the "Method" entries
// in the wired template below. Renaming a method here without changing the JSON breaks the wiring
// at run time, not at compile time.
void PlacedListener::DescribeType(engine::TypeBuilder<PlacedListener>& _type) {
    _type.Base<engine::Behaviour>().Method("OnPlaced", &PlacedListener::OnPlaced).Method("OnAnyPlacement", &PlacedListener::OnAnyPlacement);
}

// Adds a "Tapper" object with a "Piece" template to the tracking world and finishes set-up only
// once a plane has been detected, so a tap has a surface to hit. Placements reported by tap
// collect in placed through a listener added in code.
class TapToPlacementTest : public TrackingWorldTest {
protected:
    void SetUp() override {
        TrackingWorldTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the code below would go on without a rig.
        if (HasFatalFailure()) return;
        GetFactory().AdditionPlaneDetection(xr::PlaneDetectionMode::Horizontal);  // planes, no reticle

        tap = engine::SceneObject::Create("Tapper")->AddComponent<TapToPlacement>();
        tap->PlacementPrefab = MakeTemplate("Piece", R"({"format": "tessel-template", "version": 1, "root": {"name": "Piece"}})");
        // The listener captures the fixture and compares the sender with tap, so a placement
        // reported for another component fails the test.
        tap->GetOnObjectPlaced() += [this](TapToPlacement* _by, engine::SceneObject* _placed) {
            EXPECT_EQ(_by, tap);
            placed.emplace_back(_placed);
        };
        table = PlaneCentre(FindWorldPlane("table"));
        // One metre above the table and looking straight down, so a tap at the screen centre
        // points at the table's centre.
        LookFrom(table + glm::vec3(0.f, 1.f, 0.f), table);
        ASSERT_TRUE(StepUntil([] { return !GetFactory().planeDetectorAlgorithm()->GetAlgorithm()->GetTrackables().empty(); }, 120))
            << "the table was never detected";
    }
    // The click is only the start of the path: the frames after it carry the touch through the
    // gesture interactor to the component, so callers can check placed as soon as this returns.
    void TapAt(glm::vec2 _point) {
        ui::PointerInput::Current().Click(_point);
        StepFrames(2);
    }
    static glm::vec2 Centre() { return {render::Screen::Width() / 2.f, render::Screen::Height() / 2.f}; }
    // Counts by object name over all transforms found; each comparison adds 0 or 1, so two anchors
    // among many objects give 2.
    static int Anchors() {
        int count = 0;
        for (auto* transform : engine::SceneObject::FindObjectsOfType<engine::Transform>())
            count += transform->GetSceneObject()->GetName() == "PlacementAnchor";
        return count;
    }

    TapToPlacement* tap = nullptr;
    std::vector<engine::Ref<engine::SceneObject>> placed;
    glm::vec3 table{0.f};
};

// The second tap is 40 across and 30 down or up from the first, 50 screen units away, far enough
// for two separate positions on the table.
TEST_F(TapToPlacementTest, TwoTapsPlaceTwoAnchoredClones) {
    TapAt(Centre());
    TapAt(Centre() + glm::vec2(40.f, -30.f));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(Anchors(), 2);
    for (const auto& clone : placed) {
        ASSERT_TRUE(clone);
        engine::Transform* anchor = clone->GetTransform()->GetParent();
        ASSERT_NE(anchor, nullptr);
        EXPECT_EQ(anchor->GetSceneObject()->GetName(), "PlacementAnchor");
        // The anchor must hang under the rig's trackables, not at the scene root, with the clone
        // as its child.
        EXPECT_EQ(anchor->GetParent()->GetSceneObject()->GetName(), "Trackables");
        // The height check, within a millimetre, shows that the clone stands on the table top and
        // not on the floor below it.
        EXPECT_NEAR(clone->GetTransform()->GetPosition().y, table.y, 1e-3f);
        EXPECT_NEAR(glm::distance(clone->GetTransform()->GetPosition(), anchor->GetPosition()), 0.f, 1e-4f);
    }
    EXPECT_NE(placed[0]->GetTransform()->GetPosition(), placed[1]->GetTransform()->GetPosition());
}

// SetUp has already found a plane from above, so an empty result here comes from the side the ray
// arrives from and not from a lack of planes.
TEST_F(TapToPlacementTest, ATapFromBelowThePlanePlacesNothing) {
    LookFrom(table - glm::vec3(0.f, 0.4f, 0.f), table);  // under the table top, looking up at it
    // Lets the rig's camera take the new pose before the tap is cast from it.
    StepFrames(2);
    TapAt(Centre());
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(Anchors(), 0);
}

// Calls the gesture methods directly, which lets the test choose targetObject and isCanceled. The
// same gesture goes through three states: on another layer, on layer 9 but cancelled, and on layer
// 9 and completed; only the last one places.
TEST_F(TapToPlacementTest, TapsOnObjectsOutsideLayerNineAreNotAdmitted) {
    engine::SceneObject* other = engine::SceneObject::Create("Other");
    xr::gestures::TapGesture gesture;
    gesture.startPosition = Centre();
    gesture.targetObject = other;
    EXPECT_FALSE(tap->CanStartManipulationForGesture(gesture));
    // Ended although the start was refused: the end must check the target itself. The empty check
    // further down covers this call as well as the cancelled one.
    tap->OnEndManipulation(gesture);
    other->SetLayer(9);
    EXPECT_TRUE(tap->CanStartManipulationForGesture(gesture));
    gesture.isCanceled = true;
    tap->OnEndManipulation(gesture);
    EXPECT_TRUE(placed.empty());
    gesture.isCanceled = false;
    tap->OnEndManipulation(gesture);
    EXPECT_EQ(placed.size(), 1u);
}

// Listeners wired in the template get the placing component and the placed clone.
TEST_F(TapToPlacementTest, TemplateListenersOfThePlacementGetItsArguments) {
    // Both listeners sit on the same object as the component, which the template reaches with the
    // target ".".
    auto wiredTemplate = MakeTemplate("WiredTapper", R"({"format": "tessel-template", "version": 1, "root": {"name": "WiredTapper",
        "components": [{"type": "PlacedListener"},
                       {"type": "TapToPlacement", "fields": {"OnObjectPlaced": [
                           {"Target": ".", "Component": "PlacedListener", "Method": "OnPlaced"},
                           {"Target": ".", "Component": "PlacedListener", "Method": "OnAnyPlacement"}]}}]}})");
    ASSERT_TRUE(wiredTemplate);
    engine::SceneObject* wired = wiredTemplate->GetTemplate().Instantiate();
    auto* wiredTap = wired->GetComponent<TapToPlacement>();
    auto* listener = wired->GetComponent<PlacedListener>();
    ASSERT_TRUE(wiredTap && listener);
    // The wired template sets no PlacementPrefab of its own, so it borrows the fixture's "Piece".
    wiredTap->PlacementPrefab = tap->PlacementPrefab;
    StepFrames(1);  // started: it has found the camera

    xr::gestures::TapGesture gesture;
    gesture.startPosition = Centre();
    // Sent straight to wiredTap, so the fixture's own tap takes no part and the listener's count
    // of one is due to this component alone.
    wiredTap->OnEndManipulation(gesture);
    ASSERT_EQ(listener->placed.size(), 1u);
    EXPECT_EQ(listener->by, wiredTap);
    ASSERT_TRUE(listener->placed[0]);
    EXPECT_EQ(listener->placed[0]->GetName(), "Piece");
    EXPECT_EQ(listener->placed[0]->GetTransform()->GetParent()->GetSceneObject()->GetName(), "PlacementAnchor");
    EXPECT_EQ(listener->bare, 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(TapToPlacementTest, ATemplateNamesItsPlacementTemplateByKey) {
    // A catalog instance: the key is a path in the instance's own package.
    LoadTemplate("Tapper", {{"Tapper", R"({"format": "tessel-template", "version": 1, "root": {"name": "Tapper",
                                "components": [{"type": "TapToPlacement", "fields": {"PlacementPrefab": {"asset": "Ring.json"}}}]}})"},
                            {"Ring", R"({"format": "tessel-template", "version": 1, "root": {"name": "Ring"}})"}});
    // The call above also registered the catalog, so the instance can be made by the key "Tapper"
    // alone.
    auto instance = TesselModule::Runtime::Cores::Commom::AssetsLoader::InstanceGameObject("Tapper");
    ASSERT_TRUE(StepUntilDone(instance));
    ASSERT_TRUE(instance.Get());
    auto* fromTemplate = instance.Get()->GetComponent<TapToPlacement>();
    ASSERT_NE(fromTemplate, nullptr);
    // The asset reference is filled in some frames after the instance exists, so the test waits
    // for it instead of reading it at once.
    ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(fromTemplate->PlacementPrefab); }, 120));
    EXPECT_EQ(fromTemplate->PlacementPrefab->GetPath(), "Ring.json");
}

} // namespace
} // namespace tessel_test
