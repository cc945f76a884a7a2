/*
 * Drives the tap gesture code with simulated pointer input and checks what it passes on. A press
 * that begins off the interface asks the enabled, active interactables whether they want the tap,
 * and those that admit it hear once how it ended, as a tap or as cancelled. The probes store both
 * calls, so a test presses, moves, steps frames or releases and then compares the stored gestures.
 * The fixture keeps the camera and the interactor on one object, which the tests move or destroy
 * together.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/xr/gestures/ARBaseGestureInteractable.h"
#include "platform/xr/gestures/ARGestureInteractor.h"

namespace {

using xr::gestures::ARGestureInteractor;
using xr::gestures::TapGesture;

// Admits taps as told and records what it is asked and told.
class Probe : public xr::gestures::ARBaseGestureInteractable {
public:
    bool Admit = true;
    bool Throw = false;
    // Stored by value: Asked shows a gesture as it was at the press, Ended as it was at its end.
    std::vector<TapGesture> Asked, Ended;
    bool CanStartManipulationForGesture(const TapGesture& _gesture) override {
        // Recorded before the throw, so a throwing probe still counts as asked.
        Asked.push_back(_gesture);
        if (Throw) throw std::runtime_error("no");
        return Admit;
    }
    void OnEndManipulation(const TapGesture& _gesture) override { Ended.push_back(_gesture); }
};

class ARGestureInteractorTest : public tessel_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        cameraObject = engine::SceneObject::Create("AR Camera");
        camera = cameraObject->AddComponent<render::Camera>();
        interactor = cameraObject->AddComponent<ARGestureInteractor>();
        probe = engine::SceneObject::Create("Probe")->AddComponent<Probe>();
        engine.Step();  // starts the behaviours; the clock still reads 0
    }

    // Fetched while the fixture is being constructed, after its base class and before SetUp runs.
    ui::PointerInput& input = ui::PointerInput::Current();
    // The fixture does not own these objects. Once a test destroys cameraObject, camera and
    // interactor must not be used either.
    engine::SceneObject* cameraObject = nullptr;
    render::Camera* camera = nullptr;
    ARGestureInteractor* interactor = nullptr;
    Probe* probe = nullptr;
};

// One touch from (500, 500): moves by _moves (offsets from the start), held _frames frames
// before the release at _releaseOffset.
struct TouchCase {
    const char* Name;
    std::vector<glm::vec2> Moves;
    int Frames;
    glm::vec2 ReleaseOffset;
    // Whether the touch should end as a tap rather than cancelled.
    bool Tap;
    // True where the cancel is due during the moves or the held frames, before the finger lifts.
    bool EndedBeforeRelease;
};

TEST_F(ARGestureInteractorTest, ATouchIsATapOnlyWhenShortAndStill) {
    // Distance counts from the start of the touch, not from the last move: the wobble goes from
    // (10, 0) to (-12, 8), a step of about 23.4, but stays about 14.4 from the start and remains a
    // tap. The limit is inclusive, as 20 passes and 21 fails. Returning to the start after a move
    // of 25 does not revive the tap.
    const TouchCase cases[] = {
        {"still", {}, 3, {0, 0}, true, false},
        {"wobble within slop", {{10, 0}, {-12, 8}}, 3, {15, 0}, true, false},
        {"released at the slop", {}, 3, {0, 20}, true, false},
        {"released beyond slop", {}, 3, {21, 0}, false, false},
        {"moved beyond slop and back", {{0, 25}, {0, 0}}, 3, {0, 0}, false, true},
        {"held too long", {}, 30, {0, 0}, false, true},
    };
    const glm::vec2 start{500, 500};
    for (const TouchCase& c : cases) {
        // One probe serves all the cases, so its records must be emptied for the counts below to
        // hold.
        probe->Asked.clear();
        probe->Ended.clear();
        input.Press(start, 3);
        for (const glm::vec2& m : c.Moves) input.Move(start + m, 3);
        engine.StepFrames(c.Frames);
        EXPECT_EQ(probe->Ended.size(), c.EndedBeforeRelease ? 1u : 0u) << c.Name;
        input.Release(start + c.ReleaseOffset, 3);
        ASSERT_EQ(probe->Asked.size(), 1u) << c.Name;
        // Still one end after the release, so a touch cancelled earlier is not ended a second
        // time.
        ASSERT_EQ(probe->Ended.size(), 1u) << c.Name;
        const TapGesture& g = probe->Ended.front();
        EXPECT_EQ(g.isCanceled, !c.Tap) << c.Name;
        EXPECT_EQ(g.startPosition, start) << c.Name;
        EXPECT_EQ(g.fingerId, 3) << c.Name;
        // Only a tap is sure to end at the release point, for example (515, 500) for the wobble.
        if (c.Tap) {
            EXPECT_EQ(g.position, start + c.ReleaseOffset) << c.Name;
        }
    }
}

TEST_F(ARGestureInteractorTest, FingersAreTrackedApart) {
    input.Press({100, 100}, 1);
    input.Press({600, 600}, 2);
    input.Move({600, 700}, 2);  // finger 2 slides away: cancelled at once
    input.Release({100, 100}, 1);
    input.Release({600, 700}, 2);
    // Finger 2 was pressed last but comes first here, because its move of 100 ended it before
    // finger 1 was released. Its own release then adds nothing.
    ASSERT_EQ(probe->Ended.size(), 2u);
    EXPECT_EQ(probe->Ended[0].fingerId, 2);
    EXPECT_TRUE(probe->Ended[0].isCanceled);
    EXPECT_EQ(probe->Ended[1].fingerId, 1);
    EXPECT_FALSE(probe->Ended[1].isCanceled);
}

TEST_F(ARGestureInteractorTest, TouchesThatBeginOverTheInterfaceAreNotGestures) {
    Element("Panel", nullptr, {200, 200})->GetSceneObject()->AddComponent<ui::Image>();
    input.Press(Centre());
    input.Move({50, 50});  // leaving the panel does not make it a gesture
    input.Release({50, 50});
    EXPECT_TRUE(probe->Asked.empty());
    EXPECT_TRUE(probe->Ended.empty());
    // A fresh touch beside the panel does count, which shows that the empty lists above come from
    // where the first touch began.
    input.Click({50, 50});
    EXPECT_EQ(probe->Ended.size(), 1u);
}

TEST_F(ARGestureInteractorTest, OnlyAdmittingActiveInteractablesFollowTheTap) {
    // Refusing means being asked once and never hearing of the end.
    probe->Admit = false;
    auto* admitting = engine::SceneObject::Create("Admitting")->AddComponent<Probe>();
    auto* disabled = engine::SceneObject::Create("Disabled")->AddComponent<Probe>();
    // Disabling the component and deactivating its object are separate ways out; neither probe is
    // even asked.
    disabled->SetEnabled(false);
    auto* inactive = engine::SceneObject::Create("Inactive")->AddComponent<Probe>();
    inactive->GetSceneObject()->SetActive(false);
    auto* throwing = engine::SceneObject::Create("Throwing")->AddComponent<Probe>();
    throwing->Throw = true;
    auto* late = engine::SceneObject::Create("Late")->AddComponent<Probe>();

    input.Press({300, 300});
    // The followers are settled at the press, so this one is neither asked nor told.
    auto* joined = engine::SceneObject::Create("Joined")->AddComponent<Probe>();  // after the start
    late->SetEnabled(false);  // admitted, then disabled before the end
    input.Release({300, 300});

    EXPECT_EQ(probe->Asked.size(), 1u);
    EXPECT_TRUE(probe->Ended.empty());
    EXPECT_EQ(admitting->Asked.size(), 1u);
    ASSERT_EQ(admitting->Ended.size(), 1u);
    EXPECT_FALSE(admitting->Ended[0].isCanceled);
    EXPECT_TRUE(disabled->Asked.empty());
    EXPECT_TRUE(inactive->Asked.empty());
    EXPECT_EQ(throwing->Asked.size(), 1u);
    EXPECT_TRUE(throwing->Ended.empty());
    // The exception is caught and logged with its message, "no", and counts as a refusal.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Unhandled exception in xr::gestures::ARGestureInteractor CanStartManipulationForGesture: no"));
    EXPECT_TRUE(late->Ended.empty());
    EXPECT_TRUE(joined->Asked.empty());
    EXPECT_TRUE(joined->Ended.empty());
}

TEST_F(ARGestureInteractorTest, TheTargetIsTheFirstColliderAlongTheCameraRay) {
    auto* nearBox = engine::SceneObject::Create("Near");
    nearBox->GetTransform()->SetPosition({0, 0, 5});
    nearBox->AddComponent<physics::BoxCollider>();
    auto* farBox = engine::SceneObject::Create("Far");
    farBox->GetTransform()->SetPosition({0, 0, 10});
    farBox->GetTransform()->SetLocalScale({4, 4, 1});
    farBox->AddComponent<physics::BoxCollider>();
    // Moved before the screen points are computed, since they depend on where the camera stands.
    cameraObject->GetTransform()->SetPosition({0, 0, -1});

    const glm::vec2 onBoth = glm::vec2(camera->WorldToScreenPoint({0, 0, 5}));
    // The ray runs from z -1 to (1.5, 0, 10). At z 5 it is at x = 1.5 * 6 / 11, about 0.82, which
    // is past the side of the near box, so it goes on to the far one.
    const glm::vec2 onFarOnly = glm::vec2(camera->WorldToScreenPoint({1.5f, 0, 10}));
    const glm::vec2 onNothing = glm::vec2(camera->WorldToScreenPoint({6, 0, 10}));
    for (const glm::vec2 p : {onBoth, onFarOnly, onNothing}) input.Click(p);
    ASSERT_EQ(probe->Asked.size(), 3u);
    EXPECT_EQ(probe->Asked[0].targetObject.Get(), nearBox);
    EXPECT_EQ(probe->Asked[1].targetObject.Get(), farBox);
    // Hitting nothing still makes a gesture, with a null target.
    EXPECT_EQ(probe->Asked[2].targetObject.Get(), nullptr);
    EXPECT_EQ(probe->Ended[0].targetObject.Get(), nearBox);
}

TEST_F(ARGestureInteractorTest, ADisabledInteractorIgnoresTouchesAndCancelsWhatWasOpen) {
    input.Press({300, 300});
    // The open gesture is cancelled within this call; no frame has to pass.
    interactor->SetEnabled(false);
    ASSERT_EQ(probe->Ended.size(), 1u);
    EXPECT_TRUE(probe->Ended[0].isCanceled);
    // This release belongs to a touch that has already ended, and the click after it falls wholly
    // in the disabled time, so the counts stay at one.
    input.Release({300, 300});
    input.Click({300, 300});
    EXPECT_EQ(probe->Asked.size(), 1u);
    EXPECT_EQ(probe->Ended.size(), 1u);

    interactor->SetEnabled(true);
    input.Click({300, 300});
    EXPECT_EQ(probe->Ended.size(), 2u);
    EXPECT_FALSE(probe->Ended[1].isCanceled);
}

TEST_F(ARGestureInteractorTest, ADestroyedInteractorLeavesTheTouchReport) {
    input.Press({300, 300});
    engine::DestroyImmediate(cameraObject);
    EXPECT_EQ(probe->Ended.size(), 1u);
    // The interactor was the only subscriber. Were it still on the list, the release below would
    // call into a destroyed object.
    EXPECT_EQ(input.TouchChanged.Count(), 0u);
    input.Release({300, 300});
    EXPECT_EQ(probe->Ended.size(), 1u);
}

} // namespace
