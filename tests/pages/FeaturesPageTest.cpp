/*
 * Checks the features page against a running engine and page manager: which pictures it shows for
 * a stored language, and when its start button can be seen and used. Each test stores the language
 * first and then opens the page, which waits until the page has finished showing, so the checks
 * meet a settled view. From there the tests act on the presenter's controls directly, down to the
 * click that leads to the home page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/FeaturesPageController.h"
#include "pages/PagesTestSupport.h"

namespace {

using Kiln_UIFramework::Runtime::Common::FeaturesPageController;

class FeaturesPageTest : public tessel_test::AppPageTest {
protected:
    FeaturesPageController* OpenFeatures() {
        auto* page = Open<FeaturesPageController>(UILayerId::FeaturesPage);
        if (!page) return nullptr;
        // Set before the wait, so the page already has its manager while it is being shown.
        page->pages = &manager;
        EXPECT_TRUE(StepUntil([&] { return page->GetShowing().IsDone(); }));
        return page;
    }
    // The names of the sprites shown, "none" for an empty picture.
    static std::vector<std::string> Shown(FeaturesPageController& _page) {
        std::vector<std::string> shown;
        for (const auto& image : _page.presenter->DescriptionImage)
            shown.push_back(image->GetSprite().IsValid() ? image->GetSprite().GetName() : "none");
        return shown;
    }
};

TEST_F(FeaturesPageTest, ThePicturesComeFromTheAtlasOfTheStoredLanguage) {
    struct Case {
        std::string Language;
        std::vector<std::string> Names;
    };
    const std::vector<Case> cases = {
        {"en", {"Mermaid_Text_en", "Pterosaur_Text_en"}},
        {"zh-cn", {"Mermaid_Text_cn", "Pterosaur_Text_cn"}},
        {"ZH-CN", {"Mermaid_Text_en", "Pterosaur_Text_en"}},  // exact comparison
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Language);
        Store().SetString("Language", c.Language);
        FeaturesPageController* page = OpenFeatures();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Shown(*page), c.Names);
        // The page is removed and a frame stepped before the next language is stored, so each case
        // reads a newly opened page.
        manager.RemovePage();
        engine.Step();
    }
}

TEST_F(FeaturesPageTest, TheStartButtonShowsFromTheSecondPageAndWorksOnlyWithTheAgreement) {
    Store().SetString("Language", "en");
    FeaturesPageController* page = OpenFeatures();
    ASSERT_TRUE(page && page->presenter->StartARBtn && page->presenter->agreenPrivacy);
    auto& view = *page->presenter;
    engine::SceneObject* start = view.StartARBtn->GetSceneObject();
    EXPECT_FALSE(start->IsActiveInHierarchy());
    EXPECT_FALSE(view.PrivacyGroup->IsActiveSelf());

    view.FeatureViewer->Slided(1);
    EXPECT_TRUE(start->IsActiveInHierarchy());
    EXPECT_TRUE(view.PrivacyGroup->IsActiveSelf());
    EXPECT_FALSE(view.StartARBtn->IsInteractable()) << "not before the agreement";
    view.agreenPrivacy->SetIsOn(true);
    EXPECT_TRUE(view.StartARBtn->IsInteractable());
    view.agreenPrivacy->SetIsOn(false);
    EXPECT_FALSE(view.StartARBtn->IsInteractable());
    view.FeatureViewer->Slided(0);
    EXPECT_FALSE(start->IsActiveInHierarchy());

    // Slide 0 hid the button and the agreement was withdrawn, so both conditions are met again
    // before the click.
    view.FeatureViewer->Slided(1);
    view.agreenPrivacy->SetIsOn(true);
    // Taken before the click: unlike the raw pointer, it can be tested after the page is
    // destroyed.
    engine::Ref<FeaturesPageController> watched(page);
    view.StartARBtn->Click();
    AwaitTop(UILayerId::HomePage);
    EXPECT_EQ(Store().GetString("FirstLaunched"), "true");
    engine.Step();
    EXPECT_FALSE(watched) << "the introduction exists only for the first launch";
}

} // namespace
