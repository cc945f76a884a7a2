/*
 * The page's focus handler is called directly with hand-made messages, with no tracking behind it,
 * and the placement button's active state is read back. A second test leaves the page through its
 * "Back" command and checks that it is hidden but kept by the page manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/ARPageController.h"
#include "pages/PagesTestSupport.h"

namespace {

using Kiln_UIFramework::Runtime::Common::ARPageController;

class ARPageTest : public tessel_test::AppPageTest {
protected:
    // Points the page at the fixture's manager, the same one the tests ask about the page in
    // front.
    ARPageController* OpenARPage() {
        auto* page = Open<ARPageController>(UILayerId::ARPageId);
        if (page) page->pages = &manager;
        return page;
    }
};

TEST_F(ARPageTest, ThePlacementButtonFollowsTheFocusState) {
    ARPageController* page = OpenARPage();
    ASSERT_TRUE(page && page->presenter && page->presenter->PlaceBtn);
    engine::SceneObject* button = page->presenter->PlaceBtn.Get();
    EXPECT_FALSE(button->IsActiveSelf()) << "nothing is found before the first message";

    // The button is put into Before and must be in After once the message was handled. Before
    // differs from After where the message should act and equals it where the message should be
    // ignored.
    struct Case {
        ARPageController::FocusMessage Message;
        bool Before, After;
    };
    // Only the exact text "Finding" hides the button: "finding" in lower case shows it, as "Found"
    // does. A message without the "Focus" entry, or without "FocusState" in it, leaves the button
    // as it was.
    const std::vector<Case> cases = {
        {{{"Focus", {{"FocusState", "Found"}}}}, false, true},
        {{{"Focus", {{"FocusState", "Finding"}}}}, true, false},
        {{{"Focus", {{"FocusState", "finding"}}}}, false, true},  // exact comparison
        {{{"Other", {{"FocusState", "Finding"}}}}, true, true},
        {{{"Focus", {{"State", "Finding"}}}}, true, true},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so no case depends on the one before it.
        button->SetActive(c.Before);
        page->OnOnFocusPlacementEventHandle(nullptr, c.Message);
        // The distance from the first element is the index of the failing case.
        EXPECT_EQ(button->IsActiveSelf(), c.After) << "case " << (&c - cases.data());
    }
}

TEST_F(ARPageTest, BackReturnsToTheHomePageAndDeactivatesTheARPage) {
    Open<UIBaseController>(UILayerId::HomePage);
    ARPageController* page = OpenARPage();
    ASSERT_NE(page, nullptr);
    page->presenter->OnClick("Back");
    AwaitTop(UILayerId::HomePage);
    EXPECT_FALSE(page->GetSceneObject()->IsActiveSelf());
    // Hidden, not destroyed: the manager still hands out the same object.
    EXPECT_EQ(manager.GetPage(UILayerId::ARPageId), page) << "the page is kept for the next experience";
}

} // namespace
