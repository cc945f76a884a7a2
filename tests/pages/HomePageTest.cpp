// The home page on a real page manager against an in-test HTTP server: the camera check and
// sign-in, the recommendation and its "Recommend" command, the stored tips flag, the language
// change, and the experience entry's events moving the pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "pages/ErrorPageController.h"
#include "pages/HomePageController.h"
#include "pages/HomePagePresenter.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/xr/ARSession.h"
#include "services/BuiltInBrowser.h"
#include "support/HomePageTemplate.h"
#include "support/LateServer.h"
#include "support/ServerPageTest.h"
#include "ui_framework/Common/LocaleSettings.h"
#include "ui_framework/Managements/MainCanvas.h"
#include "ui_framework/Managements/UILayerManager.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace tessel_test {
namespace {

using Kiln_UIFramework::Runtime::Managements::MainCanvas;
using UI::RuntimeUI::HomePageController;
using UI::RuntimeUI::HomePagePresenter;


// The sign-in token's payload is "{}"; the same envelope answers the recommendation.
std::string Reply(const std::string& _type, const std::string& _dataId) {
    return R"({"code":0,"msg":"ok","data":{"passport":"e30.e30.sig","list":[{"id":3,"title":"Castle","data_type":")" +
           _type + R"(","data_id":")" + _dataId + R"(","image":""}]}})";
}

class HomePageTest : public ServerPageTest {
protected:
    void SetUp() override {
        echo->SetReply(Reply("none", "0"));
        SetUpPages({{"HomePage", kHomeTemplate}, {"LoadingPage", BarePage("LoadingPage")}, {"ARPage", BarePage("ARPage")},
                    {"ErrorPage", BarePage("ErrorPage")}, {"DetailPage", BarePage("DetailPage")}});
    }
    HomePageController& OpenHome() { return *Open<HomePageController>(UILayerId::HomePage); }
    // Grants the camera and starts an AR session, whose ready report starts the camera check.
    void StartSession() {
        phone->GetPermissions().RequestUserPermission(HomePageController::CameraPermission);
        engine.Step();
        engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    }
    // Steps until the error page is on top with what the home page handed it ("ErrorPageDataPush").
    std::vector<std::any> AwaitErrorPageData() {
        std::vector<std::any> pushed;
        auto& center = Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter();
        int observer = 0;
        center.AddObserver(&observer, HomePageController::ErrorPageDataPush,
                           Kiln_UIFramework::Runtime::Util::NotificationCenter::NotificationHandler(
                               [&](const std::vector<std::any>& _args) { pushed = _args; }));
        EXPECT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::ErrorPage && !pushed.empty(); }));
        center.RemoveObserver(&observer, HomePageController::ErrorPageDataPush);
        return pushed;
    }
    bool SignedIn(HomePageController& _page) {
        return StepUntil([&] { return _page.presenter->SignIn && _page.presenter->RecommendData.has_value(); });
    }

};

TEST_F(HomePageTest, AnAuthorisedCameraSendsTwoFalseEventsAndSignsInOnce) {
    HomePageController& page = OpenHome();
    StartSession();
    ASSERT_TRUE(SignedIn(page));
    StepFor(1.5);  // further camera checks would have run by now
    EXPECT_EQ(Events("camera"), (std::vector<std::string>{"False", "False"}));
    EXPECT_EQ(Requests("/api/login").size(), 1u);
    EXPECT_EQ(phone->GetStore().App().GetString("passport"), "e30.e30.sig");
    // First start: the tips view replaces the controls 2 s after the sign-in showed them.
    EXPECT_TRUE(page.presenter->InfoView->IsActiveSelf());
    EXPECT_FALSE(page.presenter->Elements->IsActiveSelf());
    EXPECT_FALSE(page.presenter->WebCamAuthorization->IsActiveSelf());
    EXPECT_EQ(page.presenter->RecommendTitleText->GetText(), "Castle");
    // The item's picture address is empty: no picture, and nothing thrown out of the reply.
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, "Unhandled exception"));
    EXPECT_EQ(Events("homepage").size(), 1u);
    // The catalog window slides in 2 s after the sign-in.
    ASSERT_TRUE(StepUntil([&] { return page.presenter->ARExperiencesWindow->GetSceneObject()->IsActiveSelf(); }));
}

TEST_F(HomePageTest, ShownAgainWhileSlidingOutThePageStaysInFront) {
    HomePageController& page = OpenHome();
    StartSession();
    ASSERT_TRUE(SignedIn(page));
    engine::RectTransform& window = *page.presenter->ARExperiencesWindow;
    ASSERT_TRUE(StepUntil([&] { return window.GetSceneObject()->IsActiveSelf() && window.GetAnchoredPosition().y == 100.f; }));
    page.AnimateDuration = 1.f;
    manager.HidePage(1);
    engine.Step();
    manager.SwitchRoute(UILayerId::HomePage);  // at once back home
    StepFor(1.5);  // well past the slide-out's end
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::HomePage);
    EXPECT_TRUE(page.GetSceneObject()->IsActiveSelf());
    EXPECT_TRUE(window.GetSceneObject()->IsActiveSelf());
    EXPECT_FLOAT_EQ(window.GetAnchoredPosition().y, 100.f) << "slid in, not out";
}

TEST_F(HomePageTest, ASessionReadyBeforeThePageExistsStillStartsTheCameraCheck) {
    // The viewer's scene starts its session before the first page is made.
    StartSession();
    StepFor(0.2);
    ASSERT_GE(xr::ARSession::GetState(), xr::ARSessionState::Ready);
    HomePageController& page = OpenHome();
    ASSERT_TRUE(SignedIn(page));
    EXPECT_EQ(Events("camera"), (std::vector<std::string>{"False", "False"}));
    EXPECT_EQ(Requests("/api/login").size(), 1u);
}

TEST_F(HomePageTest, TheSessionsStartAsksForTheCameraAndTheGrantSignsIn) {
    // The default phone has not granted the camera but answers "granted" when asked.
    ASSERT_FALSE(phone->GetPermissions().HasUserAuthorizedPermission(HomePageController::CameraPermission));
    HomePageController& page = OpenHome();
    engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    ASSERT_TRUE(SignedIn(page));
    EXPECT_TRUE(phone->GetPermissions().HasUserAuthorizedPermission(HomePageController::CameraPermission));
    EXPECT_FALSE(page.presenter->WebCamAuthorization->IsActiveSelf());
    EXPECT_EQ(Requests("/api/login").size(), 1u);
}

TEST_F(HomePageTest, ADeniedCameraKeepsTheNoticeAndChecksAgain) {
    phone->GetPermissions().SetAnswer(HomePageController::CameraPermission, device::PermissionAnswer::Denied);
    HomePageController& page = OpenHome();
    engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    ASSERT_TRUE(StepUntil([&] { return Events("camera").size() >= 2; }));
    EXPECT_EQ(Events("camera")[0], "True");
    EXPECT_EQ(Events("camera")[1], "True");
    EXPECT_TRUE(page.presenter->WebCamAuthorization->IsActiveSelf());
    EXPECT_TRUE(Requests("/api/login").empty());
}

TEST_F(HomePageTest, AFailedSignInPushesTheErrorPageWithItsHintAndRetryRecovers) {
    LateServer late;  // nothing listens there yet: the sign-in fails in transport
    config.Set("BaseUrl", late.Origin());
    ApplySettings();
    HomePageController& page = OpenHome();
    StartSession();
    const std::vector<std::any> pushed = AwaitErrorPageData();
    auto& center = Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter();
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(std::any_cast<std::string>(pushed[1]), "SignIn");
    EXPECT_FALSE(page.presenter->SignIn);
    EXPECT_FALSE(page.presenter->Elements->IsActiveSelf());

    // The server comes up at that address; "Retry" sends the kept sign-in again.
    ASSERT_TRUE(late.Start(Reply("none", "0")));
    // What the error page's button posts.
    center.PostNotification(HomePageController::ErrorPageRetry, {std::string("SignIn")});
    EXPECT_TRUE(SignedIn(page));
}

// A reply that decodes but holds no passport signs nothing in: the error page says so and
// its retry, the server now answering with one, signs in.
TEST_F(HomePageTest, ASignInReplyWithoutAPassportPushesTheErrorPageAndRetryRecovers) {
    echo->SetReply(R"({"code":0,"msg":"ok","data":{}})");
    HomePageController& page = OpenHome();
    StartSession();
    const std::vector<std::any> pushed = AwaitErrorPageData();
    auto& center = Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter();
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(std::any_cast<std::string>(pushed[0]), "The sign-in reply carries no passport");
    EXPECT_EQ(std::any_cast<std::string>(pushed[1]), "SignIn");
    EXPECT_FALSE(page.presenter->SignIn);
    EXPECT_TRUE(phone->GetStore().App().GetString("passport").empty());

    echo->SetReply(Reply("none", "0"));
    center.PostNotification(HomePageController::ErrorPageRetry, {std::string("SignIn")});
    EXPECT_TRUE(SignedIn(page));
}

TEST_F(HomePageTest, RecommendBeforeAnyRecommendationDoesNothing) {
    HomePageController& page = OpenHome();
    page.presenter->OnClick("Recommend");
    page.presenter->OnClick("Retry");  // no sign-in made yet
    StepFor(0.3);
    EXPECT_EQ(echo->RequestCount(), 0u);
    EXPECT_EQ(manager.GetRuntimeLayerStack().size(), 1u);
}

TEST_F(HomePageTest, AnH5RecommendationOpensTheBrowserAtItsAddress) {
    echo->SetReply(Reply("h5", "http://127.0.0.1:9/promo"));
    HomePageController& page = OpenHome();
    StartSession();
    ASSERT_TRUE(SignedIn(page));
    page.presenter->OnClick("Recommend");
    EXPECT_NE(engine::SceneObject::Find(TesselModule::Runtime::Cores::Common::BuiltInBrowser::BrowserName), nullptr);
    ASSERT_TRUE(StepUntil([&] { return Events("home_popu").size() == 1; }));
}

TEST_F(HomePageTest, AnOperateRecommendationPushesTheDetailPage) {
    echo->SetReply(Reply("operate", "12"));
    HomePageController& page = OpenHome();
    StartSession();
    ASSERT_TRUE(SignedIn(page));
    page.presenter->OnClick("Recommend");
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::DetailPage; }));
    ASSERT_TRUE(StepUntil([&] { return Events("home_popu") == std::vector<std::string>{"点击成功标识"}; }));
}

TEST_F(HomePageTest, TheStoredFirstTimeFlagDecidesTheTips) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true}, {"true", true}, {"TRUE", true}, {"False", false}, {"false", false}, {"fAlSe", false}, {"yes", false}, {"1", false}};
    for (const auto& [stored, expected] : cases) {
        if (stored.empty()) (void)phone->GetStore().App().Delete(HomePageController::FirstTimeKey);
        else Store(HomePageController::FirstTimeKey, stored);
        auto task = manager.Create(UILayerId::HomePage);
        ASSERT_TRUE(StepUntil([&] { return task.IsDone(); }));
        auto* page = dynamic_cast<HomePageController*>(std::move(task).Get().Get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->presenter->IsFirstTime, expected) << "stored '" << stored << "'";
        engine::Destroy(page->GetSceneObject());
    }
}

TEST_F(HomePageTest, ALanguageChangeFetchesTheRecommendationAgain) {
    HomePageController& page = OpenHome();
    StartSession();
    ASSERT_TRUE(SignedIn(page));
    ASSERT_EQ(Requests("/api/getAd").size(), 1u);
    UI::Kiln_UIFramework::Runtime::Common::LocaleSettings::OnChangedLanguage();
    ASSERT_TRUE(StepUntil([&] { return Requests("/api/getAd").size() == 2; }));
}

TEST_F(HomePageTest, ARefusedRecommendationAddressDoesNotStopTheLanguageSwitch) {
    config.Set("BaseUrl", "");
    ApplySettings();
    OpenHome();
    bool later = false;
    auto* other = engine::SceneObject::Create("Later page");
    UI::Kiln_UIFramework::Runtime::Common::LocaleSettings::OnChangedLanguage.Add(*other, [&] { later = true; });
    EXPECT_NO_THROW(UI::Kiln_UIFramework::Runtime::Common::LocaleSettings::OnChangedLanguage());
    EXPECT_TRUE(later);
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "HomePageController.RequestRecommendData: "));
}

TEST_F(HomePageTest, ARefusedSignInAddressIsLoggedWithoutEscapingTheCameraCheck) {
    config.Set("BaseUrl", "");
    ApplySettings();
    OpenHome();
    StartSession();
    ASSERT_TRUE(StepUntil([&] { return log.ContainsPart(engine::LogLevel::Error, "HomePageController.ExecuteAfterAuthorization: "); }));
    StepFor(1.5);
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, "Unhandled exception"));
    // "Retry" sends the kept sign-in to the same refused address: logged the same way.
    HomePageController& page = *static_cast<HomePageController*>(manager.GetPage(UILayerId::HomePage));
    EXPECT_NO_THROW(page.presenter->OnClick("Retry"));
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "HomePageController.OnUserInput: "));
}

TEST_F(HomePageTest, ARecognisedPictureHidesTheHomePageBeforeTheLoadingPage) {
    HomePageController& page = OpenHome();
    page.OnImageRecognized(7);
    EXPECT_TRUE(manager.GetRuntimeLayerStack().empty());
    page.OnOnLoadingArExperience();
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::LoadingPage; }));
    page.OnLoadArExperience();
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::ARPageId; }));
    EXPECT_EQ(manager.GetRuntimeLayerStack(), (std::vector<const UILayerId*>{&UILayerId::ARPageId}));
    ASSERT_TRUE(StepUntil([&] { return Events("ar_scan") == std::vector<std::string>{"扫描成功标识"}; }));
}

// The camera check may run again (the session reports Ready once more after a reset): the
// entry's events stay subscribed once, so a loading experience pushes one loading page.
TEST_F(HomePageTest, ASecondAuthorisationKeepsOneSubscriptionToTheEntrysEvents) {
    auto* entry = engine::SceneObject::Create("Entry")->AddComponent<TesselModule::Runtime::Cores::ARAlgorithmEntry>();
    HomePageController& page = OpenHome();
    ASSERT_EQ(page.presenter->AlgorithmEntry.Get(), entry);
    page.ExecuteAfterAuthorization();
    page.ExecuteAfterAuthorization();
    entry->OnLoadingARExperience.Raise();
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::LoadingPage; }));
    StepFor(0.5);
    const auto stack = manager.GetRuntimeLayerStack();
    EXPECT_EQ(std::count(stack.begin(), stack.end(), &UILayerId::LoadingPage), 1);
}

TEST_F(HomePageTest, ALostNetworkShowsTheNoticeUntilItComesBack) {
    HomePageController& page = OpenHome();
    phone->SetInternetReachability(device::NetworkReachability::NotReachable);
    ASSERT_TRUE(StepUntil([&] { return page.presenter->NetworkingNotReachableToast->IsActiveSelf(); }));
    phone->SetInternetReachability(device::NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(StepUntil([&] { return !page.presenter->NetworkingNotReachableToast->IsActiveSelf(); }));
}

// The home page over the drawn error page of the built-in catalog (its own pages first).
class HomePageOverTheErrorPageTest : public HomePageTest {
protected:
    void SetUp() override {
        echo->SetReply(Reply("none", "0"));
        SetUpPages({{"HomePage", kHomeTemplate}, {"LoadingPage", BarePage("LoadingPage")}, {"ARPage", BarePage("ARPage")},
                    {"DetailPage", BarePage("DetailPage")}});
        auto builtin = engine.GetSubsystem<catalog::CatalogSystem>().AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        ASSERT_TRUE(builtin) << builtin.Error();
    }
};

TEST_F(HomePageOverTheErrorPageTest, AFailedSignInShowsItsHintAndTheButtonSignsInOnceTheServerAnswers) {
    LateServer late;  // nothing listens there yet: the sign-in fails in transport
    // The hint may be pushed in the very frame the page becomes current, so it is caught here.
    using Kiln_UIFramework::Runtime::Util::NotificationCenter;
    std::string pushedHint;
    NotificationCenter::GetNotificationCenter().AddObserver(
        &pushedHint, HomePageController::ErrorPageDataPush, [&](const std::vector<std::any>& _args) {
            if (!_args.empty()) pushedHint = std::any_cast<std::string>(_args[0]);
        });
    std::shared_ptr<void> unsubscribe(nullptr, [&](void*) {
        NotificationCenter::GetNotificationCenter().RemoveObserver(&pushedHint, HomePageController::ErrorPageDataPush);
    });
    config.Set("BaseUrl", late.Origin());
    ApplySettings();
    HomePageController& page = OpenHome();
    StartSession();
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::ErrorPage; }));
    auto* error = dynamic_cast<UI::RuntimeUI::ErrorPageController*>(manager.GetPage(UILayerId::ErrorPage));
    ASSERT_TRUE(error && error->presenter && error->presenter->HintText && error->presenter->RetryBtn);
    error->pages = &manager;
    ASSERT_TRUE(StepUntil([&] { return !pushedHint.empty(); })) << "the home page posted no hint";
    EXPECT_EQ(error->presenter->HintText->GetText(), pushedHint) << "the failure's hint is not shown";
    EXPECT_FALSE(error->presenter->HintText->GetText().empty());
    EXPECT_FALSE(page.presenter->SignIn);

    ASSERT_TRUE(late.Start(Reply("none", "0")));
    error->presenter->RetryBtn->Click();
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::HomePage) << "the error page is gone";
    EXPECT_TRUE(SignedIn(page));
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::HomePage);
}

} // namespace
} // namespace tessel_test
