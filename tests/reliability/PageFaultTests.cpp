// The home page's sign-in through the server's faults: each one that leaves it without a
// passport leaves the user the error page, and its retry sends the sign-in again (and, the
// fault persisting, brings the error page back). That the retry signs in once the server
// answers is tests/pages' HomePageTest.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "support/LoopbackPort.h"
#include "pages/HomePageController.h"
#include "pages/HomePagePresenter.h"
#include "platform/engine/SceneObject.h"
#include "platform/xr/ARSession.h"
#include "support/HomePageTemplate.h"
#include "support/ServerPageTest.h"
#include "support/TesselServerProcess.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace tessel_test {
namespace {

using UI::RuntimeUI::HomePageController;
using Kiln_UIFramework::Runtime::Util::NotificationCenter;

struct PageFault {
    const char* Name;
    const char* Faults;  // the server's fault list; refused and untrusted are set up by the test
};

// The faults that leave the sign-in without a passport: those that fail the request, the
// error status, and the replies that arrive but carry none (empty after a 304, cut JSON).
const PageFault kPageFaults[] = {
    {"refused", ""},
    {"reset_mid_body", "reset=mid"},
    {"truncated_body", "truncate"},
    {"redirect_to_another_host", "redirect=127.0.0.2:9"},
    {"untrusted_certificate", ""},
    {"status_500", "status=500"},
    {"status_304", "status=304"},
    {"malformed_json", "malformed-json"},
};


class PageFaultTest : public ServerPageTest, public ::testing::WithParamInterface<PageFault> {
protected:
    static void SetUpTestSuite() {
        ServerPageTest::SetUpTestSuite();
        server = new TesselServerProcess();
        server->Start({});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        ServerPageTest::TearDownTestSuite();
    }
    void SetUp() override {
        SetUpPages({{"HomePage", kHomeTemplate}, {"LoadingPage", BarePage("LoadingPage")}, {"ARPage", BarePage("ARPage")},
                    {"ErrorPage", BarePage("ErrorPage")}, {"DetailPage", BarePage("DetailPage")}});
    }
    static inline TesselServerProcess* server = nullptr;
};

TEST_P(PageFaultTest, AFailedSignInLeavesTheErrorPageAndItsRetryTriesAgain) {
    const PageFault& fault = GetParam();
    const std::string name = fault.Name;
    std::string origin = server->Origin();
    if (name == "refused") origin = "https://127.0.0.1:" + std::to_string(tessel_test::ClosedPort());
    else if (*fault.Faults) origin += std::string("/_fault/") + fault.Faults;
    config.Set("BaseUrl", origin);
    if (name != "untrusted_certificate") config.SetList("ExtraCaCertificates", {server->CaCertificate().string()});
    ApplySettings();

    std::vector<std::any> pushed;
    auto& center = NotificationCenter::GetNotificationCenter();
    int observer = 0;
    center.AddObserver(&observer, HomePageController::ErrorPageDataPush,
                       NotificationCenter::NotificationHandler([&](const std::vector<std::any>& _args) { pushed = _args; }));
    const auto errorPageAsksForTheSignIn = [&] {
        const bool shown =
            StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::ErrorPage && !pushed.empty(); }, 15.0);
        return shown && pushed.size() == 2 && !std::any_cast<std::string>(pushed[0]).empty() &&
               std::any_cast<std::string>(pushed[1]) == "SignIn";
    };
    auto* page = Open<HomePageController>(UILayerId::HomePage);
    ASSERT_NE(page, nullptr);
    phone->GetPermissions().RequestUserPermission(HomePageController::CameraPermission);
    engine.Step();
    engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    EXPECT_TRUE(errorPageAsksForTheSignIn()) << "the failed sign-in left no error page";
    EXPECT_FALSE(page->presenter->SignIn);
    EXPECT_FALSE(page->presenter->Elements->IsActiveSelf());

    // The error page's retry (what its button posts) sends the kept sign-in again; the
    // fault still holds, so the error page comes back with its retry: never a dead end.
    pushed.clear();
    center.PostNotification(HomePageController::ErrorPageRetry, {std::string("SignIn")});
    EXPECT_TRUE(errorPageAsksForTheSignIn()) << "the retry left no error page";
    center.RemoveObserver(&observer, HomePageController::ErrorPageDataPush);
    EXPECT_FALSE(page->presenter->SignIn);
}

// The content type is not read: a full reply sent as HTML signs in as usual.
TEST_F(PageFaultTest, AWrongContentTypeStillSignsIn) {
    config.Set("BaseUrl", server->Origin() + "/_fault/wrong-type");
    config.SetList("ExtraCaCertificates", {server->CaCertificate().string()});
    ApplySettings();
    auto* page = Open<HomePageController>(UILayerId::HomePage);
    ASSERT_NE(page, nullptr);
    phone->GetPermissions().RequestUserPermission(HomePageController::CameraPermission);
    engine.Step();
    engine::SceneObject::Create("AR Session")->AddComponent<xr::ARSession>();
    EXPECT_TRUE(StepUntil([&] { return page->presenter->SignIn; }, 15.0));
    EXPECT_TRUE(page->presenter->Elements->IsActiveSelf());
    EXPECT_NE(manager.GetCurrentLayerId(), &UILayerId::ErrorPage);
}

INSTANTIATE_TEST_SUITE_P(Faults, PageFaultTest, ::testing::ValuesIn(kPageFaults),
                         [](const auto& _info) { return std::string(_info.param.Name); });

} // namespace
} // namespace tessel_test
