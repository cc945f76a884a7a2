/*
 * Checks the life of a page and the link between a page's controller and its presenter. Show and
 * Hide are followed through a journal that the test page writes. For the link, a click goes from
 * the button to the presenter and on to the controller, but only once their first frame has
 * connected the two. Destruction and clicks that come too early are covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/ui/PointerInput.h"
#include "ui_framework/Common/EmptyController.h"
#include "ui_framework/Common/EmptyPresenter.h"
#include "ui_framework/Common/TemplatePresenter.h"
#include "ui_framework/support/PageTestSupport.h"

namespace {

using namespace Kiln_UIFramework::Runtime::Common;
using tessel_test::PageJournal;
using Journal = std::vector<std::string>;

class PageBaseTest : public tessel_test::PageTest {};

const UILayerId kCommandPage{"CommandPage"};

TEST_F(PageBaseTest, ShowActivatesThePageAndRunsItsEnterTransitionHideItsLeave) {
    auto* object = engine::SceneObject::Create("Page", root, engine::TransformKind::Rect);
    auto* page = object->AddComponent<tessel_test::JournalPage>();
    // Starts hidden, so that the active flag after Show is the work of Show.
    object->SetActive(false);
    page->Show();
    EXPECT_TRUE(object->IsActiveSelf());
    page->Hide();
    EXPECT_TRUE(object->IsActiveSelf());  // leaving is the derived page's business
    EXPECT_EQ(PageJournal(), (Journal{"Page in", "Page out"}));
    page->DestroySelf();
    // DestroySelf is not relied on to act at once; the object is looked up after a frame has
    // passed.
    engine.Step();
    EXPECT_EQ(engine::SceneObject::Find("Page"), nullptr);
}

TEST_F(PageBaseTest, TheEnableHandlerLooksUpTheFadeGroupOnlyWhenNoneIsAssigned) {
    auto* object = engine::SceneObject::Create("Page", root, engine::TransformKind::Rect);
    auto* page = object->AddComponent<UIBaseController>();
    // The enable handler already ran when the component was added, at a time when the object had
    // no group to find.
    EXPECT_TRUE(page->CanvasGroup.IsNull());
    auto* group = object->AddComponent<ui::CanvasGroup>();
    // Switching the component off and on runs the enable handler again, now with a group present.
    page->SetEnabled(false);
    page->SetEnabled(true);
    EXPECT_EQ(page->CanvasGroup.Get(), group);

    // This group sits on another object while the page's own group still exists, so a handler that
    // searched every time would replace the assignment and fail the check.
    auto* other = engine::SceneObject::Create("Other", root, engine::TransformKind::Rect)->AddComponent<ui::CanvasGroup>();
    page->CanvasGroup = other;
    page->SetEnabled(false);
    page->SetEnabled(true);
    EXPECT_EQ(page->CanvasGroup.Get(), other);
}

TEST_F(PageBaseTest, AButtonOfThePageReachesItsControllerThroughThePresenter) {
    engine::Ref<UIBaseController> page = Await(manager.AddPage(kCommandPage));
    // The manager hands out the base type; the cast proves that the template put the derived
    // controller on the page.
    auto* controller = dynamic_cast<tessel_test::CommandController*>(page.Get());
    ASSERT_NE(controller, nullptr);
    auto* presenter = controller->GetComponent<TemplatePresenter>();
    // The instance arrives at the start of a frame, so its Start (the link) ran in that frame.
    ui::PointerInput::Current().Click({540, 1200});
    EXPECT_EQ(controller->presenter.Get(), presenter);
    EXPECT_EQ(presenter->controller, controller);
    EXPECT_EQ(PageJournal(), Journal{"Play/0"});

    // Only the controller component goes; the presenter lives on and can still be clicked. The
    // journal must keep its single entry.
    engine::DestroyImmediate(controller);  // a destroyed controller is no longer called
    presenter->OnClick("Play");
    EXPECT_EQ(PageJournal(), Journal{"Play/0"});
}

TEST_F(PageBaseTest, TheEmptyPairLinksOnItsFirstFrameAndPlacesItsRectangle) {
    auto* object = engine::SceneObject::Create("EmptyPage", nullptr, engine::TransformKind::Rect);
    auto* presenter = object->AddComponent<EmptyPresenter>();
    auto* controller = object->AddComponent<EmptyController>();
    // Capturing starts before the early click, so the later check that 'Early' left no trace
    // covers that click.
    engine::LogCapture log;
    presenter->OnClick("Early");  // no controller yet: nothing to forward to
    EXPECT_FALSE(controller->presenter);
    engine.Step();
    EXPECT_EQ(controller->presenter.Get(), presenter);
    EXPECT_EQ(presenter->controller, controller);
    presenter->OnClick("Anything");  // does nothing but leave its trace, and does not fail
    // Searches for the quoted name alone, so a line with any other wording around it would be
    // caught too.
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Info, "'Early'"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Page command 'Anything' on EmptyPage"));

    engine::RectTransform* rect = presenter->GetRectTransform();
    EXPECT_EQ(rect, object->GetTransform());
    EXPECT_EQ(presenter->rectTransform.Get(), rect);
    // The object was created without a parent; one call attaches it and sets its local position,
    // with z at 0.
    presenter->SetParentAndPosition(root, {30, -40});
    EXPECT_EQ(rect->GetParent(), root);
    EXPECT_EQ(rect->GetLocalPosition(), glm::vec3(30, -40, 0));
}

} // namespace
