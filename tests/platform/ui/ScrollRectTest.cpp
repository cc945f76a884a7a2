// Scroll views driven by pointer drags in stepped time (1/60 s a frame).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScrollRect.h"

namespace {

class ScrollRectTest : public tessel_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A 200 x 200 view at the screen's centre (440..640, 1100..1300) over a 200 x 1000
        // column hanging from its top edge.
        engine::RectTransform* view = Element("View", nullptr, {200, 200});
        view->GetSceneObject()->AddComponent<ui::Image>();
        scroll = view->GetSceneObject()->AddComponent<ui::ScrollRect>();
        content = Element("Content", view, {200, 1000});
        content->SetLayout({0.5f, 1.f}, {0.5f, 1.f}, {0.5f, 1.f}, {200, 1000}, {0, 0});
        content->GetSceneObject()->AddComponent<ui::Image>();
        scroll->Content = content;
        scroll->Horizontal = false;
        engine.Step();
    }

    // A press, one move of _step per frame, and a release where the last move ended.
    void DragOverFrames(glm::vec2 _from, glm::vec2 _step, int _frames) {
        ui::PointerInput& input = ui::PointerInput::Current();
        input.Press(_from);
        engine.Step();
        glm::vec2 at = _from;
        for (int i = 0; i < _frames; ++i) {
            at += _step;
            input.Move(at);
            engine.Step();
        }
        input.Release(at);
    }
    float Y() const { return content->GetAnchoredPosition().y; }
    void StepSeconds(double _seconds) {
        for (int i = 0; i < int(_seconds * 60.0 + 0.5); ++i) engine.Step();
    }

    ui::ScrollRect* scroll = nullptr;
    engine::RectTransform* content = nullptr;
};

TEST_F(ScrollRectTest, AFlingGoesOnAfterReleaseAndSlowsToAStop) {
    // Upwards 20 px a frame (1200 px/s) over the content, which is what the press hits.
    DragOverFrames(Centre(), {0, 20}, 6);
    const float released = Y();
    EXPECT_NEAR(released, 100.f, 0.5f) << "the drag moved the content with the pointer past the drag threshold";
    EXPECT_GT(scroll->GetVelocity().y, 600.f);

    std::vector<float> steps;
    float last = released;
    for (int i = 0; i < 30; ++i) {
        engine.Step();
        steps.push_back(Y() - last);
        last = Y();
    }
    EXPECT_GT(steps.front(), 10.f) << "it moves on after the release";
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i], steps[i - 1] + 1e-3f) << "frame " << i;
    EXPECT_LT(steps.back(), steps.front() * 0.5f) << "and slows";
    StepSeconds(6.0);
    EXPECT_EQ(scroll->GetVelocity(), glm::vec2(0.f)) << "until it stops";
    EXPECT_GT(Y(), released + 200.f);
    EXPECT_LE(Y(), 800.f + 0.5f) << "inside the content";
}

TEST_F(ScrollRectTest, DraggingPastTheEndFollowsTheMovementType) {
    struct Case {
        ui::MovementType Type;
        float DuringMin, DuringMax;  // the position while pulled 100 past the top
        float After;                 // half a second after the release
    };
    const Case cases[] = {
        {ui::MovementType::Elastic, -99.f, -5.f, 0.f},
        {ui::MovementType::Clamped, 0.f, 0.f, 0.f},
        {ui::MovementType::Unrestricted, -100.f, -100.f, -100.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        content->SetAnchoredPosition({0, 0});
        scroll->MovementType = c.Type;
        scroll->Inertia = false;
        ui::PointerInput& input = ui::PointerInput::Current();
        input.Press(Centre());
        input.Move(Centre() - glm::vec2(0, 20));  // begins the drag here
        for (int i = 1; i <= 5; ++i) {
            input.Move(Centre() - glm::vec2(0, 20 + 20 * i));
            engine.Step();
        }
        EXPECT_GE(Y(), c.DuringMin - 0.01f);
        EXPECT_LE(Y(), c.DuringMax + 0.01f);
        input.Release(Centre() - glm::vec2(0, 120));
        const float pulled = Y();
        StepSeconds(0.1);  // the elasticity: most of the way back
        EXPECT_LE(std::abs(Y() - c.After), std::abs(pulled - c.After) * 0.6f + 0.01f);
        StepSeconds(0.4);
        EXPECT_NEAR(Y(), c.After, 0.5f) << "back at the edge";
    }
}

TEST_F(ScrollRectTest, NormalizedPositionAndValueChangesFollowTheContent) {
    std::vector<glm::vec2> changes;
    scroll->OnValueChanged.AddListener([&](glm::vec2 _p) { changes.push_back(_p); });
    EXPECT_NEAR(scroll->GetVerticalNormalizedPosition(), 1.f, 1e-4f) << "the content's top at the view's top";
    scroll->SetVerticalNormalizedPosition(0.f);
    EXPECT_NEAR(Y(), 800.f, 0.01f) << "its bottom at the view's bottom";
    scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_NEAR(Y(), 600.f, 0.01f);
    engine.Step();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0].y, 0.25f, 1e-4f);
    engine.Step();
    EXPECT_EQ(changes.size(), 1u) << "nothing moved";
}

TEST_F(ScrollRectTest, ADragStartedOnAButtonInsideScrollsAndDoesNotClick) {
    engine::RectTransform* row = Element("Row", content, {200, 100});
    row->GetSceneObject()->AddComponent<ui::Image>();
    auto* button = row->GetSceneObject()->AddComponent<ui::Button>();
    int clicks = 0;
    button->OnClick.AddListener([&] { ++clicks; });
    // The row sits at the content's centre: 500 below the view's top. Bring it into view.
    scroll->SetVerticalNormalizedPosition(0.5f);
    engine.Step();
    const float before = Y();
    DragOverFrames(Centre(), {0, 15}, 4);
    EXPECT_NEAR(Y() - before, 45.f, 0.5f);
    EXPECT_EQ(clicks, 0);
    ui::PointerInput::Current().Click(Centre());
    EXPECT_EQ(clicks, 1) << "a tap still clicks";
}

TEST_F(ScrollRectTest, AHorizontalViewMovesAlongXOnlyAndSpringsBackAtItsEnds) {
    // A 1000 x 200 row from the view's left edge, horizontal only.
    content->SetLayout({0.f, 0.5f}, {0.f, 0.5f}, {0.f, 0.5f}, {1000, 200}, {0, 0});
    scroll->Horizontal = true;
    scroll->Vertical = false;
    engine.Step();
    EXPECT_NEAR(scroll->GetHorizontalNormalizedPosition(), 0.f, 1e-4f);

    DragOverFrames(Centre(), {-20, 10}, 6);  // left and up
    EXPECT_NEAR(content->GetAnchoredPosition().x, -100.f, 0.5f);
    EXPECT_EQ(content->GetAnchoredPosition().y, 0.f) << "the vertical axis is off";
    StepSeconds(0.5);
    EXPECT_LT(content->GetAnchoredPosition().x, -150.f) << "the fling goes on";

    // Pulled right past its left end, it comes back to the edge.
    scroll->StopMovement();
    scroll->SetHorizontalNormalizedPosition(0.f);
    DragOverFrames(Centre(), {20, 0}, 6);
    EXPECT_GT(content->GetAnchoredPosition().x, 5.f);
    EXPECT_LT(content->GetAnchoredPosition().x, 100.f) << "with resistance";
    StepSeconds(0.5);
    EXPECT_NEAR(content->GetAnchoredPosition().x, 0.f, 0.5f);
    EXPECT_NEAR(scroll->GetHorizontalNormalizedPosition(), 0.f, 0.01f);
}

} // namespace
