/*
 * Checks the error page's two notifications and its retry button on a page manager. A pushed
 * notification carries the hint and the name of the failed request; a click on the button removes
 * the page and posts a retry with that name, which the fixture records. Without a usable push, the
 * click only removes the page and the template's hint stays.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "pages/ErrorPageController.h"
#include "pages/PagesTestSupport.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace {

using Kiln_UIFramework::Runtime::Util::NotificationCenter;
using UI::RuntimeUI::ErrorPageController;

class ErrorPageTest : public tessel_test::AppPageTest {
protected:
    void SetUp() override {
        AppPageTest::SetUp();
        // The address of retried serves as the observer's key, and TearDown has to pass the same
        // one. The handler captures this, so it must be removed before the fixture is destroyed.
        center.AddObserver(&retried, ErrorPageController::RetryNotification,
                           NotificationCenter::NotificationHandler([this](const std::vector<std::any>& _args) {
                               retried.push_back(_args.empty() ? "" : std::any_cast<std::string>(_args[0]));
                           }));
    }
    void TearDown() override { center.RemoveObserver(&retried, ErrorPageController::RetryNotification); }

    NotificationCenter& center = NotificationCenter::GetNotificationCenter();
    std::vector<std::string> retried;
};

TEST_F(ErrorPageTest, ThePushedHintShowsAndTheButtonRemovesThePageAndRetriesTheFailedRequest) {
    Open<UIBaseController>(UILayerId::HomePage);
    ErrorPageController* page = Open<ErrorPageController>(UILayerId::ErrorPage);
    ASSERT_TRUE(page && page->presenter && page->presenter->HintText && page->presenter->RetryBtn);
    // Gives the page the test's manager, the one whose current layer is checked after the click.
    page->pages = &manager;
    engine.Step();

    center.PostNotification(ErrorPageController::DataPushNotification, {std::string("Sign-in failed: timeout"), std::string("SignIn")});
    EXPECT_EQ(page->presenter->HintText->GetText(), "Sign-in failed: timeout");

    // The reference turns false when the page is destroyed, which a plain pointer could not show.
    // That happens in the engine step after the click.
    engine::Ref<ErrorPageController> watched(page);
    page->presenter->RetryBtn->Click();
    EXPECT_EQ(retried, std::vector<std::string>{"SignIn"});
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::HomePage);
    engine.Step();
    EXPECT_FALSE(watched) << "a removed error page goes";
    EXPECT_FALSE(center.Notifications.contains(ErrorPageController::DataPushNotification)) << "and stops listening";
}

TEST_F(ErrorPageTest, WithoutAPushTheButtonOnlyRemovesThePageAndKeepsTheTemplateHint) {
    Open<UIBaseController>(UILayerId::HomePage);
    ErrorPageController* page = Open<ErrorPageController>(UILayerId::ErrorPage);
    ASSERT_TRUE(page && page->presenter);
    page->pages = &manager;
    const std::string hint = page->presenter->HintText->GetText();
    // An int in place of the text: the page has to ignore it without failing, and the later click
    // then has no request name to retry.
    center.PostNotification(ErrorPageController::DataPushNotification, {42});
    EXPECT_EQ(page->presenter->HintText->GetText(), hint) << "a push without text leaves the template's hint";
    page->presenter->RetryBtn->Click();
    EXPECT_TRUE(retried.empty());
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::HomePage);
}

} // namespace
