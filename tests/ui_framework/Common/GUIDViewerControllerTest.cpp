#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/UiTestSupport.h"
#include "ui_framework/Common/GUIDViewerController.h"

namespace {

using UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController;

// A full-screen pager under the root canvas with _pages full-screen image pages (so the
// pointer hits a page and the drag goes up to the pager), started by one frame.
class GUIDViewerControllerTest : public tessel_test::UiTest {
protected:
    static constexpr float W = ScreenW;

    GUIDViewerController* MakePager(int _pages, int _currentShowIndex = 0, float _x = 0.f) {
        engine::RectTransform* rect = Element("Pager", nullptr, {W, ScreenH}, {_x, 0.f});
        for (int i = 0; i < _pages; ++i) AddPage(rect, i);
        pager = rect->GetSceneObject()->AddComponent<GUIDViewerController>();
        pager->currentShowIndex = _currentShowIndex;
        pager->Slided = [this](int _index) { slided.push_back(_index); };
        engine.Step();  // Start: Init; the first frame has no delta
        return pager;
    }
    void AddPage(engine::RectTransform* _pager, int _index) {
        Element("Page" + std::to_string(_index), _pager, {W, ScreenH})->GetSceneObject()->AddComponent<ui::Image>();
    }

    float X() const { return pager->self->GetAnchoredPosition().x; }

    // A real pointer drag whose drag part moves the pointer _dx pixels: a press at the centre,
    // a first move past the threshold (the drag begins there), the move by _dx, then release.
    void Press(float _dx) {
        const float sign = _dx < 0 ? -1.f : 1.f;
        start = Centre() + glm::vec2(sign * 12.f, 0.f);
        ui::PointerInput::Current().Press(Centre());
        ui::PointerInput::Current().Move(start);
        ui::PointerInput::Current().Move(start + glm::vec2(_dx, 0.f));
    }
    void Release(float _dx) { ui::PointerInput::Current().Release(start + glm::vec2(_dx, 0.f)); }
    void Drag(float _dx) {
        Press(_dx);
        Release(_dx);
    }

    GUIDViewerController* pager = nullptr;
    std::vector<int> slided;
    glm::vec2 start{0.f};
};

TEST_F(GUIDViewerControllerTest, InitLaysThePagesOutAndReportsTheStartOnce) {
    MakePager(3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<engine::RectTransform*>(pager->self->GetChild(i))->GetAnchoredPosition(),
                  glm::vec2(W * static_cast<float>(i), 0.f));
    EXPECT_FLOAT_EQ(pager->minX, -2.f * W);
    EXPECT_FLOAT_EQ(pager->maxX, 0.f);
    EXPECT_FLOAT_EQ(pager->sensitivityX, 216.f);
    EXPECT_EQ(pager->CanvasDetail.Get(), canvas->GetRectTransform());
    EXPECT_EQ(slided, std::vector<int>{0});
    EXPECT_TRUE(pager->isInit);

    AddPage(pager->self.Get(), 3);
    pager->Init();  // again after a page was added: a new limit, no second report
    EXPECT_FLOAT_EQ(pager->minX, -3.f * W);
    EXPECT_EQ(static_cast<engine::RectTransform*>(pager->self->GetChild(3))->GetAnchoredPosition().x, 3.f * W);
    EXPECT_EQ(slided, std::vector<int>{0});
}

TEST_F(GUIDViewerControllerTest, APagerWithOneChildIgnoresDrags) {
    MakePager(1, 1);
    Drag(-0.5f * W);
    engine.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(X(), 0.f);
    EXPECT_EQ(pager->currentShowIndex, 1);
    EXPECT_EQ(slided, std::vector<int>{1});  // Init's report only
}

TEST_F(GUIDViewerControllerTest, TheEndOfADragOnPageTwoSnapsToTheNearestPage) {
    struct Case {
        const char* name;
        float dx;
        int page;
    } cases[] = {
        {"0.1 W right stays", 0.1f * W, 2},
        {"0.3 W right goes back", 0.3f * W, 1},
        {"0.1 W left stays", -0.1f * W, 2},
        {"0.3 W left goes on", -0.3f * W, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slided.clear();
        MakePager(3, 2, -W);
        slided.clear();
        Drag(c.dx);
        EXPECT_FLOAT_EQ(X(), -W + c.dx);  // the pager followed the pointer until the release
        EXPECT_EQ(pager->currentShowIndex, c.page);
        engine.StepSeconds(0.1);
        EXPECT_TRUE(slided.empty());  // the snap is still moving
        engine.StepSeconds(0.1);
        EXPECT_FLOAT_EQ(X(), W * static_cast<float>(1 - c.page));
        EXPECT_EQ(slided, std::vector<int>{c.page - 1});
        EXPECT_EQ(pager->GetCurrentIndex(), c.page - 1);
        engine::DestroyImmediate(pager->GetSceneObject());
    }
}

TEST_F(GUIDViewerControllerTest, AFreshPagerSnapsToPageOneOnItsFirstDrag) {
    for (float dx : {-0.1f * W, 0.4f * W, -0.6f * W}) {
        SCOPED_TRACE(dx);
        MakePager(3);
        EXPECT_EQ(pager->GetCurrentIndex(), 0);
        slided.clear();
        Drag(dx);
        engine.StepSeconds(0.2);
        EXPECT_EQ(pager->currentShowIndex, 1);
        EXPECT_FLOAT_EQ(X(), 0.f);
        EXPECT_EQ(slided, std::vector<int>{0});
        engine::DestroyImmediate(pager->GetSceneObject());
    }
}

TEST_F(GUIDViewerControllerTest, ADragIsHeldBetweenTheFirstAndTheLastPage) {
    MakePager(3, 1);
    Press(0.5f * W);
    EXPECT_FLOAT_EQ(X(), 0.f);
    Release(0.5f * W);
    engine.StepSeconds(0.2);
    EXPECT_EQ(pager->currentShowIndex, 1);

    Drag(-0.9f * W);
    engine.StepSeconds(0.2);
    Drag(-0.9f * W);
    engine.StepSeconds(0.2);
    EXPECT_EQ(pager->currentShowIndex, 3);
    Press(-0.7f * W);
    EXPECT_FLOAT_EQ(X(), -2.f * W);
    Release(-0.7f * W);
    engine.StepSeconds(0.2);
    EXPECT_EQ(pager->currentShowIndex, 3);
    EXPECT_EQ(slided, (std::vector<int>{1, 0, 1, 2, 2}));  // Init reports the 1-based start
}

TEST_F(GUIDViewerControllerTest, ADragDuringASnapTakesThePagerOver) {
    MakePager(3, 1);
    Drag(-0.5f * W);
    engine.StepSeconds(0.1);
    const float midSnap = X();
    ASSERT_LT(midSnap, -0.5f * W);
    ASSERT_GT(midSnap, -W);
    Press(0.05f * W);  // a small drag back, which stays on page 2
    engine.StepSeconds(0.1);
    EXPECT_FLOAT_EQ(X(), midSnap + 0.05f * W);  // the old snap no longer pulls
    Release(0.05f * W);
    engine.StepSeconds(0.2);
    EXPECT_FLOAT_EQ(X(), -W);
    EXPECT_EQ(slided, (std::vector<int>{1, 1}));  // Init's, then one snap: the interrupted one does not report
}

TEST_F(GUIDViewerControllerTest, OnAScaledCanvasPagesAreCanvasWidthsAndFollowTheFinger) {
    canvas->ReferenceResolution = {540.f, 1200.f};  // two pixels a unit on the 1080 x 2400 phone
    MakePager(2, 1);
    const float units = canvas->GetRectTransform()->GetSize().x;
    ASSERT_FLOAT_EQ(units, 540.f);
    EXPECT_EQ(static_cast<engine::RectTransform*>(pager->self->GetChild(1))->GetAnchoredPosition().x, units);
    EXPECT_FLOAT_EQ(pager->minX, -units);
    EXPECT_FLOAT_EQ(pager->sensitivityX, 108.f);
    Press(-0.3f * W);  // pixels
    EXPECT_FLOAT_EQ(X(), -0.3f * units);
    Release(-0.3f * W);
    engine.StepSeconds(0.2);
    EXPECT_FLOAT_EQ(X(), -units);
    EXPECT_EQ(slided, (std::vector<int>{1, 1}));
}

TEST_F(GUIDViewerControllerTest, InitNeedsARectangleUnderACanvas) {
    auto* loose = engine::SceneObject::Create("Loose", nullptr, engine::TransformKind::Rect);
    loose->SetActive(false);  // no Start of its own
    EXPECT_THROW(loose->AddComponent<GUIDViewerController>()->Init(), engine::PreconditionError);
    auto* plain = engine::SceneObject::Create("Plain", canvasObject->GetTransform());
    plain->SetActive(false);
    EXPECT_THROW(plain->AddComponent<GUIDViewerController>()->Init(), engine::PreconditionError);
}

} // namespace
