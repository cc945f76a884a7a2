#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "ui_framework/support/PageTestSupport.h"

namespace {

using tessel_test::PageJournal;
using Journal = std::vector<std::string>;
using Kiln_UIFramework::Runtime::Common::UILayerId;
// These are references because the stack holds the addresses of the ids. A copy would have another
// address, and the comparisons with &Home and the others would fail.
const UILayerId& Home = UILayerId::HomePage;
const UILayerId& Content = UILayerId::ContentPage;
const UILayerId& Detail = UILayerId::DetailPage;
const UILayerId& Loading = UILayerId::LoadingPage;

class UILayerManagerTest : public tessel_test::PageTest {};

TEST_F(UILayerManagerTest, CreatePlacesThePageUnderTheRootKeepingItsLayoutAtScaleOne) {
    engine::Ref<UIBaseController> page = Await(manager.Create(Home));
    ASSERT_TRUE(page);
    auto* rect = static_cast<engine::RectTransform*>(page->GetTransform());
    EXPECT_EQ(rect->GetParent(), root);
    EXPECT_EQ(rect->GetSizeDelta(), glm::vec2(800, 600));
    EXPECT_EQ(rect->GetLocalPosition(), glm::vec3(10, 20, 0));
    EXPECT_EQ(rect->GetLocalScale(), glm::vec3(1));
    // The page base's defaults and what its enable handler captured.
    EXPECT_FLOAT_EQ(page->FadeDuration, 0.25f);
    EXPECT_FLOAT_EQ(page->AnimateDuration, 1.f);
    EXPECT_EQ(page->self.Get(), page->GetSceneObject());
    EXPECT_EQ(page->CanvasGroup.Get(), page->GetComponent<ui::CanvasGroup>());
    // Nothing is registered or shown by Create alone; the catalog tracks the instance.
    EXPECT_EQ(manager.GetPage(Home), nullptr);
    EXPECT_TRUE(PageJournal().empty());
    EXPECT_EQ(system.TrackedInstanceCount(), 1u);
}

TEST_F(UILayerManagerTest, AStretchedPageLaysItsElementsOutAgainstThePageRoot) {
    // A full-screen page: a bar on its top edge, a button on the bar's left edge.
    AddTemplateCatalog("AlertWindow", "alert", "Alert.template.json", R"({"format": "tessel-template", "version": 1, "root": {
      "name": "AlertWindow", "rectTransform": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}},
      "components": [{"type": "JournalPage"}],
      "children": [{"name": "Bar", "rectTransform": {"anchorMin": {"x": 0, "y": 1}, "anchorMax": {"x": 1, "y": 1},
                                                     "pivot": {"x": 0.5, "y": 1}, "sizeDelta": {"x": 0, "y": 160}},
        "children": [{"name": "Button", "rectTransform": {"anchorMin": {"x": 0, "y": 0.5}, "anchorMax": {"x": 0, "y": 0.5},
                                                          "pivot": {"x": 0, "y": 0.5}, "anchoredPosition": {"x": 40, "y": 0},
                                                          "sizeDelta": {"x": 200, "y": 100}}}]}]}})");
    // Anchors from 0 to 1 with a zero sizeDelta give the page exactly the root's rectangle, which
    // is why the bar's corners can be compared with the root's without a tolerance.
    engine::Ref<UIBaseController> page = Await(manager.Create(UILayerId::AlertWindow));
    ASSERT_TRUE(page);
    const auto screen = root->GetWorldCorners();  // bottom-left, top-left, top-right, bottom-right
    engine::Transform* bar = page->GetTransform()->GetChild(0);
    const auto barCorners = static_cast<engine::RectTransform*>(bar)->GetWorldCorners();
    EXPECT_EQ(barCorners[1], screen[1]) << "the bar's top-left corner is the page root's";
    EXPECT_EQ(barCorners[2], screen[2]);
    const auto button = static_cast<engine::RectTransform*>(bar->GetChild(0))->GetWorldCorners();
    // Anchor and pivot both lie on the left edge, so the anchored offset of 40 is the whole
    // distance from the screen's edge.
    EXPECT_FLOAT_EQ(button[0].x, screen[0].x + 40.f);
    // The bar is 160 high and hangs from its top edge, so its centre line is 160 / 2 = 80 below
    // that edge.
    EXPECT_FLOAT_EQ((button[0].y + button[1].y) / 2, barCorners[1].y - 80.f) << "centred on the bar";
}

TEST_F(UILayerManagerTest, AddPageOfARegisteredPageShowsTheSameObjectAgainAndPushesItTwice) {
    UIBaseController* home = Await(manager.AddPage(Home)).Get();
    Await(manager.AddPage(Detail));
    // The object is switched off behind the manager's back. Otherwise it would still be active
    // from the first AddPage, and the check below would prove nothing.
    home->GetSceneObject()->SetActive(false);
    UIBaseController* again = Await(manager.AddPage(Home)).Get();
    EXPECT_EQ(again, home);
    EXPECT_TRUE(home->GetSceneObject()->IsActiveSelf());
    EXPECT_EQ(manager.GetPage(Home), home);
    // The registry counts distinct pages, here Home and Detail, while the stack below has three
    // entries because Home was pushed twice.
    EXPECT_EQ(manager.PageCount(), 2u);
    EXPECT_EQ(Stack(), (std::vector<const UILayerId*>{&Home, &Detail, &Home}));
    EXPECT_EQ(manager.GetCurrentLayerId(), &Home);
    // Adding never hides the page below.
    EXPECT_EQ(PageJournal(), (Journal{"HomePage in", "DetailPage in", "HomePage in"}));
}

TEST_F(UILayerManagerTest, SwitchRouteReplacesTheTopAndKeepsTheOldPageForReuse) {
    manager.SwitchRoute(Home);  // empty manager: nothing to hide
    AwaitTop(Home);
    EXPECT_EQ(PageJournal(), Journal{"HomePage in"});
    UIBaseController* home = manager.GetPage(Home);

    // From here the stack goes from Home, Detail to Home, Content and then to Home, Home: a switch
    // replaces just the top entry.
    Await(manager.AddPage(Detail));
    manager.SwitchRoute(Content);
    AwaitTop(Content);
    manager.SwitchRoute(Home);
    AwaitTop(Home);
    EXPECT_EQ(manager.GetPage(Home), home);  // reused
    EXPECT_EQ(Stack(), (std::vector<const UILayerId*>{&Home, &Home}));  // the lower Home untouched
    // Detail and Content have left the stack but remain registered beside Home, which makes three.
    EXPECT_EQ(manager.PageCount(), 3u);
    EXPECT_EQ(PageJournal(), (Journal{"HomePage in", "DetailPage in", "DetailPage out", "ContentPage in",
                                      "ContentPage out", "HomePage in"}));
}

TEST_F(UILayerManagerTest, HidePageStopsAtTheBottomOfTheStackAndKeepsThePages) {
    Await(manager.AddPage(Home));
    Await(manager.AddPage(Loading));
    // The argument is the number of pages to take off the top, not an index or an id.
    manager.HidePage(1);
    EXPECT_EQ(manager.GetCurrentLayerId(), &Home);
    manager.HidePage(2);  // one page left
    EXPECT_TRUE(Stack().empty());
    EXPECT_EQ(manager.GetCurrentLayerId(), nullptr);
    EXPECT_EQ(manager.PageCount(), 2u);
    EXPECT_EQ(PageJournal(), (Journal{"HomePage in", "LoadingPage in", "LoadingPage out", "HomePage out"}));
    manager.HidePage(3);  // empty: nothing
    EXPECT_EQ(PageJournal().size(), 4u);
}

TEST_F(UILayerManagerTest, RemovePageForgetsTheTopSoTheNextAddCreatesANewObject) {
    manager.RemovePage();  // nothing current: nothing happens
    EXPECT_TRUE(PageJournal().empty());

    Await(manager.AddPage(Home));
    // Held as a Ref, since it turns false once its object is destroyed; that is how the check
    // after the step can tell a forgotten page from a destroyed one.
    engine::Ref<UIBaseController> loading = Await(manager.AddPage(Loading));
    manager.RemovePage();
    EXPECT_EQ(manager.GetPage(Loading), nullptr);
    EXPECT_EQ(manager.GetCurrentLayerId(), &Home);
    EXPECT_EQ(Stack(), std::vector<const UILayerId*>{&Home});
    // Destruction may take effect only in a frame, so a step has to pass before the page can be
    // said to have survived.
    engine.Step();
    EXPECT_TRUE(loading);  // hidden and forgotten, not destroyed by the manager

    engine::Ref<UIBaseController> second = Await(manager.AddPage(Loading));
    EXPECT_NE(second.Get(), loading.Get());
    // Home, the forgotten Loading page and its successor: RemovePage does not hand the instance
    // back to the catalog, so the old one still counts.
    EXPECT_EQ(system.TrackedInstanceCount(), 3u);
    EXPECT_EQ(PageJournal(), (Journal{"HomePage in", "LoadingPage in", "LoadingPage out", "LoadingPage in"}));
}

TEST_F(UILayerManagerTest, AFailedAddPageLeavesStackAndPagesAsTheyWere) {
    Await(manager.AddPage(Home));
    struct Case {
        const UILayerId* Page;
        std::string Error;
    };
    // Each case stops at a different stage: the key is in no catalog, the instance's root has no
    // rectangle, or the root has a rectangle but no page controller. In the last two an instance
    // already exists and must be given back.
    const Case cases[] = {
        {&UILayerId::AlertWindow, "no registered catalog has the key 'AlertWindow' of type 'template'"},
        {&UILayerId::ErrorPage, "UILayerManager.Create: the template 'ErrorPage' has no interface rectangle at its root"},
        {&UILayerId::SettingPage, "UILayerManager.Create: the page 'SettingPage' has no UIBaseController at its root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Page->AssetPath);
        try {
            Await(manager.AddPage(*c.Page));
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "AddPage succeeded";
        } catch (const std::exception& e) {
            // One side is a std::string, so the characters are compared and not the pointers.
            EXPECT_EQ(e.what(), c.Error);
        }
        EXPECT_EQ(Stack(), std::vector<const UILayerId*>{&Home});
        EXPECT_EQ(manager.GetCurrentLayerId(), &Home);
        EXPECT_EQ(manager.PageCount(), 1u);
        EXPECT_EQ(manager.GetPage(*c.Page), nullptr);
    }
    engine.Step();
    EXPECT_EQ(system.TrackedInstanceCount(), 1u);  // the refused instances were released
    EXPECT_EQ(engine::SceneObject::Find("ErrorPage"), nullptr);
    EXPECT_EQ(PageJournal(), Journal{"HomePage in"});
}

TEST_F(UILayerManagerTest, AFailedSwitchRouteIsLoggedAfterItHidTheOldTop) {
    Await(manager.AddPage(Home));
    // SwitchRoute gives the caller no task, so its failure can be seen only in the log.
    manager.SwitchRoute(UILayerId::AlertWindow);
    // Waiting for the general prefix first means that a wrong reason fails at the next check, with
    // the log already filled, instead of running into the step limit.
    ASSERT_TRUE(StepUntil([&] { return log.ContainsPart(engine::LogLevel::Error, "Unhandled error in an asynchronous step"); }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Unhandled error in an asynchronous step: no registered catalog has the key 'AlertWindow' of type 'template'"));
    // The old top goes before the new page is loaded, so a failed load leaves nothing shown. Home
    // is still registered and can be added again.
    EXPECT_TRUE(Stack().empty());
    EXPECT_EQ(manager.GetCurrentLayerId(), nullptr);
    EXPECT_NE(manager.GetPage(Home), nullptr);
    EXPECT_EQ(PageJournal(), (Journal{"HomePage in", "HomePage out"}));
}

TEST_F(UILayerManagerTest, WithoutAPageRootCreateFailsAndReleasesTheInstance) {
    manager.SetPageRoot(nullptr);
    // Await rethrows the task's failure, so the missing root surfaces here and not at SetPageRoot,
    // which accepts null.
    EXPECT_THROW(Await(manager.AddPage(Home)), engine::PreconditionError);
    engine.Step();
    EXPECT_EQ(system.TrackedInstanceCount(), 0u);
    EXPECT_TRUE(Stack().empty());
}

TEST_F(UILayerManagerTest, ReleaseAllReleasesTheLivePagesThroughTheCatalogAndKeepsTheStack) {
    Await(manager.AddPage(Home));
    engine::Ref<UIBaseController> detail = Await(manager.AddPage(Detail));
    engine::Ref<UIBaseController> content = Await(manager.AddPage(Content));
    content->DestroySelf();  // a page that destroyed itself is skipped
    engine.Step();
    ASSERT_FALSE(content);
    // Content is already dead but still registered at this point, so the manager has to test each
    // page before it releases it.
    manager.ReleaseAll();
    engine.Step();
    EXPECT_FALSE(detail);
    EXPECT_EQ(manager.PageCount(), 0u);
    EXPECT_EQ(system.TrackedInstanceCount(), 0u);  // the self-destroyed page went back through the catalog
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    // The stack holds ids and not page objects, so its entries stay valid after the objects are
    // gone, and the current id is still the last one pushed.
    EXPECT_EQ(Stack(), (std::vector<const UILayerId*>{&Home, &Detail, &Content}));
    EXPECT_EQ(manager.GetCurrentLayerId(), &Content);
}

TEST_F(UILayerManagerTest, APageThatDestroyedItselfIsCreatedAgain) {
    engine::Ref<UIBaseController> home = Await(manager.AddPage(Home));
    // Hiding first empties the stack but keeps the registration, so the page dies while the
    // manager still has an entry for it.
    manager.HidePage(1);
    home->DestroySelf();
    engine.Step();
    // GetPage answers null for an entry whose object is gone, so a caller never receives a dead
    // page here.
    EXPECT_EQ(manager.GetPage(Home), nullptr);
    engine::Ref<UIBaseController> again = Await(manager.AddPage(Home));
    ASSERT_TRUE(again);
    EXPECT_EQ(manager.GetPage(Home), again.Get());
    // The new object takes the place of the dead entry; a second entry under the same id would
    // make this two.
    EXPECT_EQ(manager.PageCount(), 1u);
}

} // namespace
