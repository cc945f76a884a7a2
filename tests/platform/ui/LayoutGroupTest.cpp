// Layout groups place the active children of a rectangle; a content-size fitter grows a
// scroll view's content with them so that the last child can be scrolled into view.
#include <gtest/gtest.h>

#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"

namespace {

using ui::LayoutDirection;

class LayoutGroupTest : public tessel_test::UiTest {
protected:
    // A child's rectangle in the group's space: left, top (downwards from the group's top
    // edge), width, height.
    static glm::vec4 Box(engine::RectTransform& _group, engine::RectTransform& _child) {
        const engine::Rect parent = _group.GetRect();
        const engine::Rect own = _child.GetRect();
        const glm::vec2 at = glm::vec2(_child.GetLocalPosition()) + own.Min();
        return {at.x - parent.X, (parent.Y + parent.Height) - (at.y + own.Height), own.Width, own.Height};
    }
};

TEST_F(LayoutGroupTest, EachDirectionPlacesTheActiveChildrenInsideThePadding) {
    struct Case {
        LayoutDirection direction;
        glm::vec2 childSize;
        std::vector<glm::vec4> boxes;  // of the children A, B (C is inactive), D
    };
    // A 500 x 400 group, padding left 10, bottom 5, right 30, top 20, spacing (8, 6);
    // the children's own sizes: 100 x 50, 120 x 60, 1 x 1 (inactive), 80 x 40.
    const Case cases[] = {
        {LayoutDirection::Vertical, {0, 0}, {{10, 20, 460, 50}, {10, 76, 460, 60}, {10, 142, 460, 40}}},
        {LayoutDirection::Vertical, {200, 70}, {{10, 20, 200, 70}, {10, 96, 200, 70}, {10, 172, 200, 70}}},
        {LayoutDirection::Horizontal, {0, 0}, {{10, 20, 100, 375}, {118, 20, 120, 375}, {246, 20, 80, 375}}},
        // Inner width 460: two 200-wide cells with 8 between fit in a row.
        {LayoutDirection::Grid, {200, 90}, {{10, 20, 200, 90}, {218, 20, 200, 90}, {10, 116, 200, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        engine::RectTransform* group = Element("Group", nullptr, {500, 400});
        std::vector<engine::RectTransform*> children = {Element("A", group, {100, 50}, {33, 44}), Element("B", group, {120, 60}),
                                                        Element("C", group, {1, 1}), Element("D", group, {80, 40})};
        children[2]->GetSceneObject()->SetActive(false);
        auto* layout = group->GetSceneObject()->AddComponent<ui::LayoutGroup>();
        layout->Direction = c.direction;
        layout->Padding = {10, 5, 30, 20};
        layout->Spacing = {8, 6};
        layout->ChildSize = c.childSize;
        engine.Step();
        EXPECT_EQ(Box(*group, *children[0]), c.boxes[0]);
        EXPECT_EQ(Box(*group, *children[1]), c.boxes[1]);
        EXPECT_EQ(Box(*group, *children[3]), c.boxes[2]);
        // A child that becomes active takes its place at the next frame.
        children[2]->GetSceneObject()->SetActive(true);
        engine.Step();
        EXPECT_NE(Box(*group, *children[3]), c.boxes[2]);
        engine::Destroy(group->GetSceneObject());
        engine.Step();
    }
}

TEST_F(LayoutGroupTest, AFittedContentGrowsWithItsEntriesAndScrollsToTheLastOne) {
    // A 600 x 500 view over a list of 150-high rows, 20 apart, padded 30 at the top and bottom.
    engine::RectTransform* view = Element("View", nullptr, {600, 500});
    auto* scroll = view->GetSceneObject()->AddComponent<ui::ScrollRect>();
    scroll->Horizontal = false;
    scroll->MovementType = ui::MovementType::Clamped;
    engine::RectTransform* content = Element("Content", view, {0, 0});
    content->SetLayout({0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0, 0}, {0, 0});
    scroll->Content = content;
    auto* layout = content->GetSceneObject()->AddComponent<ui::LayoutGroup>();
    layout->Padding = {0, 30, 0, 30};
    layout->Spacing = {0, 20};
    layout->ChildSize = {0, 150};
    content->GetSceneObject()->AddComponent<ui::ContentSizeFitter>()->VerticalFit = ui::FitMode::PreferredSize;
    engine.Step();
    EXPECT_EQ(content->GetSize(), glm::vec2(600, 60)) << "only the padding";

    std::vector<engine::RectTransform*> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(Element("Row", content));
    engine.Step();
    EXPECT_EQ(content->GetSize(), glm::vec2(600, 60 + 5 * 150 + 4 * 20));
    EXPECT_EQ(Box(*content, *rows[4]), glm::vec4(0, 30 + 4 * 170, 600, 150));

    // Scrolled to the end, the last row's bottom lies 30 above the view's bottom edge.
    scroll->SetVerticalNormalizedPosition(0.f);
    engine.Step();
    const auto corners = rows[4]->GetWorldCorners();
    EXPECT_NEAR(corners[0].y, view->GetWorldCorners()[0].y + 30.f, 0.01f);
}

} // namespace
