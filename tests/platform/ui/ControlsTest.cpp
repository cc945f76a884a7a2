/*
 * Puts controls on the test canvas and uses them as a player would, with clicks at screen
 * positions, or lets engine frames pass, then checks their state and notifications. A toggle shows
 * its state by enabling its mark, and a group holds several toggles to one choice. The last two
 * tests cover fitting a panel to the safe area and tweening UI components directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiTestSupport.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"
#include "platform/tween/UiTweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/SafeAreaFitter.h"
#include "platform/ui/Toggle.h"

namespace {

class ControlsTest : public tessel_test::UiTest {
protected:
    // The outer image is the 100 x 100 area that receives the click, and the smaller child is the
    // mark. The group is assigned after the component was added, so the toggle is also registered
    // with it here.
    ui::Toggle* MakeToggle(const char* _name, glm::vec2 _position, ui::ToggleGroup* _group = nullptr) {
        engine::RectTransform* rect = Element(_name, nullptr, {100, 100}, _position);
        rect->GetSceneObject()->AddComponent<ui::Image>();
        auto* mark = Element("Check", rect, {50, 50})->GetSceneObject()->AddComponent<ui::Image>();
        auto* toggle = rect->GetSceneObject()->AddComponent<ui::Toggle>();
        toggle->Graphic = mark;
        toggle->Group = _group;
        if (_group) _group->Register(*toggle);
        return toggle;
    }
};

TEST_F(ControlsTest, TogglesFlipOnClickAndCanChangeQuietly) {
    ui::Toggle* toggle = MakeToggle("Agree", {0, 0});
    std::vector<bool> changes;
    toggle->OnValueChanged.AddListener([&](bool _on) { changes.push_back(_on); });
    ui::PointerInput::Current().Click(Centre());
    EXPECT_TRUE(toggle->GetIsOn());
    EXPECT_TRUE(toggle->Graphic->IsEnabled());
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(toggle->Graphic->IsEnabled());
    toggle->SetIsOn(true);
    toggle->SetIsOn(true);  // no change, no notification
    toggle->Interactable = false;
    ui::PointerInput::Current().Click(Centre());
    // The two entries come from the first click and the first SetIsOn(true). The quiet change, the
    // repeated value and the click while not interactable add none.
    EXPECT_EQ(changes, (std::vector<bool>{true, true}));
}

TEST_F(ControlsTest, AToggleGroupKeepsOneOn) {
    auto* group = canvasObject->AddComponent<ui::ToggleGroup>();
    ui::Toggle* chinese = MakeToggle("Chinese", {-200, 0}, group);
    ui::Toggle* english = MakeToggle("English", {200, 0}, group);
    // Set quietly before the listener is added, so the one change recorded is the switch-off
    // caused by choosing the other toggle.
    chinese->SetIsOnWithoutNotify(true);
    std::vector<bool> chineseChanges;
    chinese->OnValueChanged.AddListener([&](bool _on) { chineseChanges.push_back(_on); });

    ui::PointerInput::Current().Click(Centre() + glm::vec2(200, 0));
    EXPECT_TRUE(english->GetIsOn());
    EXPECT_FALSE(chinese->GetIsOn());
    EXPECT_EQ(chineseChanges, std::vector<bool>{false});
    ui::PointerInput::Current().Click(Centre() + glm::vec2(200, 0));  // cannot switch the last one off
    EXPECT_TRUE(english->GetIsOn());
    EXPECT_EQ(group->ActiveToggles(), std::vector<ui::Toggle*>{english});
}

TEST_F(ControlsTest, TheSafeAreaFitterAnchorsToTheProfilesSafeArea) {
    engine::RectTransform* panel = Element("Safe", nullptr, {0, 0});
    auto* fitter = panel->GetSceneObject()->AddComponent<ui::SafeAreaFitter>();
    EXPECT_EQ(fitter->GetLastSafeArea(), (engine::Rect{0, 0, 1080, 2310}));  // the default phone
    EXPECT_EQ(panel->GetAnchorMin(), glm::vec2(0, 0));
    // The safe area is turned into anchors, as fractions of the screen: 2310 / 2400 = 0.9625. With
    // no size of its own the panel then fills exactly that part.
    EXPECT_FLOAT_EQ(panel->GetAnchorMax().y, 2310.f / 2400.f);
    EXPECT_EQ(panel->GetSize(), glm::vec2(1080, 2310));
    EXPECT_FALSE(fitter->Refresh());  // unchanged
}

TEST_F(ControlsTest, InterfaceValuesTween) {
    engine::RectTransform* rect = Element("Bar", nullptr, {100, 10});
    auto* image = rect->GetSceneObject()->AddComponent<ui::Image>();
    image->FillAmount = 0.f;
    auto* group = rect->GetSceneObject()->AddComponent<ui::CanvasGroup>();
    tween::Fill(*image, 1.f, 1.0).SetEase(tween::Ease::Linear);
    tween::Fade(*group, 0.f, 1.0);
    tween::Color(*image, {1, 0, 0, 1}, 1.0);
    tween::AnchorPosX(*rect, 300.f, 0.5);
    engine.Step();  // the first frame has no time
    engine.StepFrames(30);
    // 30 frames are half of the linear fill, while the position tween of 0.5 s is already at its
    // end.
    EXPECT_NEAR(image->FillAmount, 0.5f, 1e-4f);
    EXPECT_EQ(rect->GetAnchoredPosition(), glm::vec2(300, 0));
    engine.StepFrames(30);
    EXPECT_EQ(image->FillAmount, 1.f);
    EXPECT_EQ(group->Alpha, 0.f);
    EXPECT_EQ(image->Color, glm::vec4(1, 0, 0, 1));
    // The position tween ended by itself, so nothing is left to stop on the rectangle.
    EXPECT_EQ(tween::KillTweensOf(engine::Ref<engine::Object>(rect)), 0u);
}

} // namespace
