// The AR page over a world-tracking experience in the living room: the placement button
// follows the factory's focus placement, and "Place" puts the content where the reticle hit.
#include <gtest/gtest.h>

#include <vector>

#include "pages/ARPageController.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "tracking/FocusPlacement.h"
#include "tracking/TrackingTestSupport.h"
#include "tracking/support/TrackingWorld.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace tessel_test {
namespace {

using Kiln_UIFramework::Runtime::Common::ARPageController;
using Kiln_UIFramework::Runtime::Common::UILayerId;
using TesselModule::Runtime::Cores::Interactions::FocusPlacement;

// Each test starts with the page open, a world-tracking experience running and the centre of the
// floor plane known. The tests then only turn the phone and step frames.
class ARPagePlacementTest : public TrackingWorldTest {
protected:
    void SetUp() override {
        TrackingWorldTest::SetUp();
        // A fatal failure in the base's SetUp returns from that function only, so it has to be
        // checked here before the scene is used.
        if (HasFatalFailure()) return;
        canvas = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvas->AddComponent<ui::Canvas>();
        // The manager needs its root before OpenARPage adds a page to it.
        manager.SetPageRoot(static_cast<engine::RectTransform*>(canvas->GetTransform()));
        page = OpenARPage();
        ASSERT_TRUE(page && page->presenter && page->presenter->PlaceBtn);
        auto setup = GetFactory().InitializeARAlgorithmByARProperty(Experience(TrackerType::Freeplaceslam), content);
        ASSERT_TRUE(StepUntilDone(setup));
        ASSERT_FALSE(setup.IsFaulted());
        // Both look helpers work from this point, so it is read once the experience is running.
        floor = PlaneCentre(FindWorldPlane("floor"));
    }
    // Steps until the page is there; gives null when that takes too long or the page is of another
    // type. Called again for a page that was kept, it returns the same object.
    ARPageController* OpenARPage() {
        auto task = manager.AddPage(UILayerId::ARPageId);
        if (!StepUntilDone(task)) return nullptr;
        auto* opened = dynamic_cast<ARPageController*>(std::move(task).Get().Get());
        if (opened) opened->pages = &manager;
        return opened;
    }
    bool ButtonShown() const { return page->presenter->PlaceBtn->IsActiveSelf(); }
    // Level at the horizon: the centre ray meets no plane.
    void LookAway() { PointPhone(floor + glm::vec3(0.f, 1.2f, 0.f), {0.f, 0.f, 0.f}); }
    // From 1.2 above the floor's centre straight at it, so the centre ray has the plane in front
    // of it.
    void LookAtTheFloor() { LookFrom(floor + glm::vec3(0.f, 1.2f, 0.f), floor); }
    // Finds the anchors by exact name in the whole scene, so a second placement shows up as a
    // second element wherever it was attached.
    static std::vector<engine::SceneObject*> Anchors() {
        std::vector<engine::SceneObject*> found;
        for (auto* transform : engine::SceneObject::FindObjectsOfType<engine::Transform>())
            if (transform->GetSceneObject()->GetName() == "PlacementAnchor") found.push_back(transform->GetSceneObject());
        return found;
    }

    engine::Ref<catalog::TemplateAsset> content = MakeTemplate("Content", kContentTemplate);
    Kiln_UIFramework::Runtime::Managements::UILayerManager manager;
    engine::SceneObject* canvas = nullptr;
    ARPageController* page = nullptr;
    glm::vec3 floor{0.f};
};

TEST_F(ARPagePlacementTest, TheReticleOnTheFloorOffersPlaceWhichPutsTheContentAtTheHit) {
    LookAway();
    // That the button stays hidden cannot be waited for as a condition, so a few frames are given
    // in which it could wrongly appear.
    StepFrames(3);
    EXPECT_FALSE(ButtonShown());
    page->presenter->OnClick("Place");  // nothing found: nothing placed
    EXPECT_TRUE(Anchors().empty());

    LookAtTheFloor();
    ASSERT_TRUE(StepUntil([&] { return ButtonShown(); })) << "the reticle never found the floor";
    auto* focus = dynamic_cast<FocusPlacement*>(GetFactory().GetPlacement());
    ASSERT_NE(focus, nullptr);
    // Read before the click, because this is the pose the content must land on.
    const glm::vec3 hit = focus->GetHitPosition();
    const glm::quat turn = focus->GetHitRotation();
    EXPECT_NEAR(hit.y, floor.y, 1e-3f) << "the hit lies on the floor";

    page->presenter->OnClick("Place");
    const auto anchors = Anchors();
    ASSERT_EQ(anchors.size(), 1u);
    engine::Transform* anchor = anchors.front()->GetTransform();
    ASSERT_EQ(anchor->GetChildCount(), 1u);
    engine::Transform* placed = anchor->GetChild(0);
    // rfind with position 0 tests for a prefix, so a suffix on the instance's name does no harm.
    EXPECT_EQ(placed->GetSceneObject()->GetName().rfind("Content", 0), 0u);
    EXPECT_NEAR(glm::distance(placed->GetPosition(), hit), 0.f, 1e-4f);
    // q and -q are the same turn, so the dot product may be 1 or -1; its absolute value is
    // compared.
    EXPECT_NEAR(glm::abs(glm::dot(placed->GetRotation(), turn)), 1.f, 1e-4f);
    EXPECT_NEAR(glm::distance(anchor->GetPosition(), hit), 0.f, 1e-4f);
    EXPECT_FALSE(ButtonShown()) << "the content is placed: nothing left to place";

    // The search is over: looking away and back neither shows the button nor places again.
    LookAway();
    // Frames pass in both directions, so a search that was still running would have time to lose
    // the floor and find it again.
    StepFrames(3);
    LookAtTheFloor();
    StepFrames(5);
    EXPECT_FALSE(ButtonShown());
    page->presenter->OnClick("Place");
    // Still one anchor: a click on the hidden button's command after placing must not place a
    // second time.
    EXPECT_EQ(Anchors().size(), 1u);
}

TEST_F(ARPagePlacementTest, TheButtonFollowsFindingAndFoundAndGoesWhenTheScriptPlacesOrThePageComesBack) {
    LookAtTheFloor();
    ASSERT_TRUE(StepUntil([&] { return ButtonShown(); }));
    LookAway();
    // The button goes away again without any click, so the page follows lost hits as well as new
    // ones.
    ASSERT_TRUE(StepUntil([&] { return !ButtonShown(); })) << "losing the floor hides the button";
    LookAtTheFloor();
    ASSERT_TRUE(StepUntil([&] { return ButtonShown(); }));

    // The experience's script places the content itself: the button has nothing left to do.
    auto* focus = dynamic_cast<FocusPlacement*>(GetFactory().GetPlacement());
    ASSERT_NE(focus, nullptr);
    // This goes past the page's "Place" command, so the button can only hide because the page
    // notices the placement itself.
    focus->InstanceToPlace(focus->GetHitPosition(), focus->GetHitRotation());
    StepFrames(1);
    EXPECT_FALSE(ButtonShown()) << "placed by the script";
    EXPECT_EQ(Anchors().size(), 1u);
    page->presenter->PlaceBtn->SetActive(true);  // as the page showed it before the script placed

    // "Back" while the button is up; the next experience here has no placement.
    GetFactory().Dispose();
    // The experience is disposed of before the page is left, so the page comes back with no
    // placement behind it and a button that was last active.
    page->presenter->OnClick("Back");
    StepFrames(2);
    // The same pointer means the page object was reused, and with it the button's old state, which
    // the next check needs.
    ASSERT_EQ(OpenARPage(), page) << "the page is kept";
    StepFrames(2);
    EXPECT_FALSE(ButtonShown()) << "the last experience's placement must not be offered";
}

} // namespace
} // namespace tessel_test
