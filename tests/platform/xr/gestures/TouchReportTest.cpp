/*
 * Records what the pointer input sends through TouchChanged and checks the order, position and
 * flags of the touches. The fixture's recorder subscribes in SetUp and appends each report to one
 * list, which the tests read after driving the input.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/UiTestSupport.h"

namespace {

class TouchReportTest : public tessel_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        input.TouchChanged.Add(recorder);
    }
    // The recorder captures this fixture and writes to its list, so it must unsubscribe before
    // either is destroyed.
    void TearDown() override { input.TouchChanged.Remove(recorder); }

    ui::PointerInput& input = ui::PointerInput::Current();
    std::vector<ui::Touch> touches;
    engine::Delegate<void(const ui::Touch&)> recorder{[this](const ui::Touch& _t) { touches.push_back(_t); }};
};

TEST_F(TouchReportTest, ReportsEachPressedPointerFromBeganToEnded) {
    input.Move({5, 5});  // hover: no touch
    input.Press({10, 10}, 1);
    input.Move({12, 14}, 1);
    input.Release({13, 15}, 1);
    input.Release({13, 15}, 1);  // not pressed any more: nothing
    // Began, Moved and Ended; the hover and the second release add nothing.
    ASSERT_EQ(touches.size(), 3u);
    const ui::TouchPhase phases[] = {ui::TouchPhase::Began, ui::TouchPhase::Moved, ui::TouchPhase::Ended};
    const glm::vec2 positions[] = {{10, 10}, {12, 14}, {13, 15}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(touches[i].Phase, phases[i]) << i;
        EXPECT_EQ(touches[i].Position, positions[i]) << i;
        EXPECT_EQ(touches[i].PointerId, 1) << i;
        EXPECT_FALSE(touches[i].OverInterface) << i;
    }
}

TEST_F(TouchReportTest, OverInterfaceFollowsThePressForTheWholeTouch) {
    Element("Panel", nullptr, {200, 200})->GetSceneObject()->AddComponent<ui::Image>();
    input.Press(Centre(), 0);
    input.Move({5, 5}, 0);        // off the panel: still a touch that began on it
    input.Press({5, 5}, 2);       // another finger, beside the panel
    input.Move(Centre(), 2);      // onto the panel: still a touch that began beside it
    input.Release({5, 5}, 0);
    input.Release(Centre(), 2);
    // Three reports for each of the two fingers. Only finger 0 began on the panel, so the flag
    // must be true for its three and false for finger 2's.
    ASSERT_EQ(touches.size(), 6u);
    for (const ui::Touch& t : touches) EXPECT_EQ(t.OverInterface, t.PointerId == 0) << t.PointerId << " phase " << int(t.Phase);
}

TEST_F(TouchReportTest, APressWithoutReleaseEndsThePreviousTouchFirst) {
    input.Press({10, 10});
    input.Press({50, 50});
    // No release was sent: the second press itself reports the end of the first touch, then its
    // own beginning.
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[1].Phase, ui::TouchPhase::Ended);
    EXPECT_EQ(touches[2].Phase, ui::TouchPhase::Began);
    EXPECT_EQ(touches[2].Position, glm::vec2(50, 50));
}

TEST_F(TouchReportTest, AThrowingSubscriberIsLoggedAndInputGoesOn) {
    engine::Delegate<void(const ui::Touch&)> thrower{[](const ui::Touch&) { throw std::runtime_error("boom"); }};
    input.TouchChanged.Add(thrower);
    input.Press({10, 10});
    input.Release({10, 10});
    // The delegate is local to this test, so it leaves the list before it goes out of scope.
    input.TouchChanged.Remove(thrower);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unhandled exception in ui::PointerInput TouchChanged: boom"));
    // The release took effect although the subscriber threw on both reports.
    EXPECT_FALSE(input.IsPressed());
}

} // namespace
