/*
 * Checks how a rectangle's place and size follow from its parent's rectangle, its anchors, pivot,
 * size delta and anchored position, and how a change to one of these shows in the others. The size
 * is the part of the parent between the anchors plus the size delta. The local position is the
 * point between the anchors that the pivot picks, plus the anchored position. The fixture builds a
 * new parent for each test, and results are read right after a setter with no engine step between,
 * so they must be up to date at once. The inputs are chosen to give exact floats, which allows
 * plain equality.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"

namespace {

using engine::RectTransform;
using engine::SceneObject;
using engine::TransformKind;

class RectTransformTest : public tessel_test::EngineTest {
protected:
    // A 200 x 100 parent with its pivot in the middle: its rectangle spans (-100, -50)..(100, 50).
    void SetUp() override {
        parent = static_cast<RectTransform*>(SceneObject::Create("Parent", nullptr, TransformKind::Rect)->GetTransform());
        parent->SetSizeDelta({200.f, 100.f});
    }
    // The cast holds because the object is created with TransformKind::Rect. A repeated call adds
    // a further sibling under the same parent.
    RectTransform* Child(const char* _name = "Child") {
        return static_cast<RectTransform*>(SceneObject::Create(_name, parent, TransformKind::Rect)->GetTransform());
    }
    RectTransform* parent = nullptr;
};

// The first five vectors are the input to SetLayout; the local position and the rectangle are what
// must come out.
struct LayoutCase {
    const char* Name;
    glm::vec2 AnchorMin, AnchorMax, Pivot, SizeDelta, Anchored;
    glm::vec2 LocalPosition;
    // In the child's own space, where the pivot is the origin: a 30 x 30 child with its pivot at
    // the top right starts at (-30, -30).
    engine::Rect Rect;
};

TEST_F(RectTransformTest, PlacesThePivotPointByAnchorsPivotAndAnchoredPosition) {
    // "stretched" gets 200 - 20 = 180 by 100 - 10 = 90, with its pivot on the parent's bottom-left
    // corner at (-100, -50). "bottom strip" spans the full width of 200, and its pivot sits in the
    // middle of the lower edge, 2 above it: -50 + 2 = -48.
    const LayoutCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20}, {10, 5}, {10, 5}, {-20, -10, 40, 20}},
        {"stretched", {0, 0}, {1, 1}, {0, 0}, {-20, -10}, {0, 0}, {-100, -50}, {0, 0, 180, 90}},
        {"top right", {1, 1}, {1, 1}, {1, 1}, {30, 30}, {-5, -5}, {95, 45}, {-30, -30, 30, 30}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {0, 2}, {0, -48}, {-100, 0, 200, 10}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RectTransform* child = Child();
        child->SetLayout(c.AnchorMin, c.AnchorMax, c.Pivot, c.SizeDelta, c.Anchored);
        EXPECT_EQ(glm::vec2(child->GetLocalPosition()), c.LocalPosition);
        EXPECT_EQ(child->GetRect(), c.Rect);
        EXPECT_EQ(child->GetAnchoredPosition(), c.Anchored);
    }
}

TEST_F(RectTransformTest, ChildrenFollowTheirAnchorsWhenTheParentChanges) {
    RectTransform* rightEdge = Child("RightEdge");
    rightEdge->SetLayout({1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {20, 20}, {-4, 0});
    RectTransform* filler = Child("Filler");
    filler->SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectTransform* grandchild =
        static_cast<RectTransform*>(SceneObject::Create("Corner", filler, TransformKind::Rect)->GetTransform());
    // Two levels down, so the parent's new size has to pass through Filler before it reaches this
    // one.
    grandchild->SetLayout({1, 1}, {1, 1}, {1, 1}, {10, 10}, {0, 0});

    parent->SetSizeDelta({400.f, 100.f});

    // The parent's right edge is now at 200, and the anchored position of -4 gives 196; it was 96
    // before.
    EXPECT_EQ(rightEdge->GetLocalPosition().x, 196.f);
    EXPECT_EQ(rightEdge->GetAnchoredPosition(), glm::vec2(-4, 0));
    EXPECT_EQ(filler->GetSize(), glm::vec2(400, 100));
    EXPECT_EQ(glm::vec2(grandchild->GetLocalPosition()), glm::vec2(200, 50));

    parent->SetPivot({0.f, 0.f});  // the parent's rectangle now starts at its origin
    // The parent now spans 0 to 400, so the right edge gives 400 - 4 = 396. Filler's own rectangle
    // stays the same because it is measured from Filler's pivot; its local position moves instead.
    EXPECT_EQ(rightEdge->GetLocalPosition().x, 396.f);
    EXPECT_EQ(filler->GetRect(), (engine::Rect{-200, -50, 400, 100}));
    EXPECT_EQ(glm::vec2(filler->GetLocalPosition()), glm::vec2(200, 50));
}

TEST_F(RectTransformTest, LocalPositionAndAnchoredPositionAreTwoViewsOfOnePlace) {
    RectTransform* child = Child();
    child->SetLayout({0, 0}, {0, 0}, {0.5f, 0.5f}, {10, 10}, {0, 0});
    EXPECT_EQ(glm::vec2(child->GetLocalPosition()), glm::vec2(-100, -50));
    child->SetLocalPosition({0.f, 0.f, 3.f});  // what a local-move tween does
    // The anchor is the parent's bottom-left corner at (-100, -50), so the parent's origin lies
    // (100, 50) away from it. The z value has no anchor and passes through unchanged.
    EXPECT_EQ(child->GetAnchoredPosition(), glm::vec2(100, 50));
    EXPECT_EQ(child->GetAnchoredPosition3D(), glm::vec3(100, 50, 3));
}

TEST_F(RectTransformTest, NewRectanglesStartAtAnchoredPositionZero) {
    parent->SetPivot({0.f, 0.f});
    RectTransform* child = Child();
    EXPECT_EQ(child->GetAnchoredPosition(), glm::vec2(0.f));
    // With the parent's pivot in its corner, the middle of its 200 x 100 rectangle is at (100,
    // 50). A new child starts there, not at local position zero.
    EXPECT_EQ(glm::vec2(child->GetLocalPosition()), glm::vec2(100, 50));
    EXPECT_EQ(child->GetSizeDelta(), glm::vec2(100.f));
}

TEST_F(RectTransformTest, OffsetsAndSizeWithCurrentAnchorsChangeTheSizeDelta) {
    RectTransform* child = Child();
    child->SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    child->SetOffsetMin({10, 5});
    child->SetOffsetMax({-30, -5});
    // The insets leave 200 - 10 - 30 = 160 by 100 - 5 - 5 = 90. They are uneven from side to side,
    // so the centre moves by (10 - 30) / 2 = -10.
    EXPECT_EQ(child->GetRect().Size(), glm::vec2(160, 90));
    EXPECT_EQ(child->GetOffsetMin(), glm::vec2(10, 5));
    EXPECT_EQ(child->GetOffsetMax(), glm::vec2(-30, -5));
    EXPECT_EQ(glm::vec2(child->GetLocalPosition()), glm::vec2(-10, 0));

    child->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 50.f);
    EXPECT_EQ(child->GetSize().x, 50.f);
    // The anchors still span the parent's 200, so a width of 50 needs a size delta of 50 - 200 =
    // -150.
    EXPECT_EQ(child->GetSizeDelta().x, -150.f);
}

TEST_F(RectTransformTest, WorldCornersGoThroughTheTransformChain) {
    parent->SetLocalPosition({1000.f, 500.f, 0.f});
    parent->SetLocalScale({2.f, 2.f, 1.f});
    RectTransform* child = Child();
    child->SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 20}, {5, 0});
    const auto corners = child->GetWorldCorners();  // bottom-left, top-left, top-right, bottom-right
    // The parent's scale doubles the offset as well as the size: 1000 + 2 * 5 = 1010 on the left,
    // 1010 + 2 * 10 = 1030 on the right, and 500 + 2 * 20 = 540 at the top.
    EXPECT_EQ(corners[0], glm::vec3(1010, 500, 0));
    EXPECT_EQ(corners[1], glm::vec3(1010, 540, 0));
    EXPECT_EQ(corners[2], glm::vec3(1030, 540, 0));
    EXPECT_EQ(corners[3], glm::vec3(1030, 500, 0));
}

TEST_F(RectTransformTest, UnderAPlainTransformTheAnchorsReferToItsOrigin) {
    SceneObject* plain = SceneObject::Create("Plain");
    auto* child = static_cast<RectTransform*>(SceneObject::Create("Child", plain->GetTransform(), TransformKind::Rect)->GetTransform());
    // The anchors are stretched on purpose: with no parent rectangle to span, they add nothing, so
    // the size is the size delta and the position is the anchored position.
    child->SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {30, 40}, {7, 8});
    EXPECT_EQ(child->GetRect(), (engine::Rect{-15, -20, 30, 40}));
    EXPECT_EQ(glm::vec2(child->GetLocalPosition()), glm::vec2(7, 8));
}

} // namespace
