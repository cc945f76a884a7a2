// The loading page over the experience entry against tessel-server's sample content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/LoadingPageController.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"
#include "runtime/support/Road.h"
#include "ui_framework/Common/UILayerId.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace tessel_test {
namespace {

using Kiln_UIFramework::Runtime::Common::UILayerId;
using UI::RuntimeUI::LoadingPageController;

// One server lives for the whole suite, while each test builds its own road, manager and canvas.
// Member order matters: the road takes the server, which exists by then because SetUpTestSuite
// runs first, and the trace takes the road's entry.
class LoadingPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new RoadServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvasObject->AddComponent<ui::Canvas>();
        canvasObject->AddComponent<ui::GraphicRaycaster>();
        manager.SetPageRoot(static_cast<engine::RectTransform*>(canvasObject->GetTransform()));
        // Home goes in first and is awaited, so it lies beneath the loading page and Back has a
        // page to return to.
        auto home = manager.AddPage(UILayerId::HomePage);
        ASSERT_TRUE(road.StepUntil([&] { return home.IsDone(); }));
        auto loading = manager.AddPage(UILayerId::LoadingPage);
        ASSERT_TRUE(road.StepUntil([&] { return loading.IsDone(); }));
        page = dynamic_cast<LoadingPageController*>(std::move(loading).Get().Get());
        // A failed assertion here keeps the test body from running, so the tests may dereference
        // these pointers unchecked.
        ASSERT_TRUE(page && page->presenter && page->presenter->RetryButton && page->presenter->LoadingBar);
        page->pages = &manager;
    }
    // Searching backwards from position 0 can only match at the start of a line, so this counts
    // lines that begin with the prefix, not lines that merely contain it.
    int Count(const std::string& _prefix) const {
        int count = 0;
        for (const auto& line : trace.Lines) count += line.rfind(_prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    static inline RoadServer* server = nullptr;
    engine::LogCapture log;
    // A denied camera keeps the home page from signing in and starting the poster in view.
    Road road{*server, {.CameraAnswer = device::PermissionAnswer::Denied}};
    EntryTrace trace{road.Entry()};
    Kiln_UIFramework::Runtime::Managements::UILayerManager manager;
    engine::SceneObject* canvasObject = nullptr;
    LoadingPageController* page = nullptr;
};

TEST_F(LoadingPageTest, TheBarLoopsAndTheTipsNoticeGoesAfterThreeSeconds) {
    // Held as a Ref because it turns false once the object is destroyed, which the last check
    // relies on.
    engine::Ref<engine::SceneObject> notice = page->tipToastGo;
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->IsActiveSelf());
    EXPECT_EQ(notice->GetTransform()->GetParent(), canvasObject->GetTransform());
    EXPECT_EQ(notice->GetTransform()->GetSiblingIndex(), static_cast<int>(canvasObject->GetTransform()->GetChildCount()) - 1)
        << "drawn above the pages";
    // With a one-second loop, 1.5 seconds is halfway through the second pass, so the fill should
    // be near 0.5; a bar that did not restart would be outside these bounds.
    road.GetEngine().StepSeconds(1.5);
    const float fill = page->presenter->LoadingBar->GetFillAmount();
    EXPECT_GT(fill, 0.3f) << "the bar restarts after its first second";
    EXPECT_LT(fill, 0.7f);
    EXPECT_TRUE(notice);
    // 1.5 + 1.7 = 3.2 seconds in total, just past the notice's three.
    road.GetEngine().StepSeconds(1.7);
    EXPECT_FALSE(notice) << "the notice removes itself";
}

TEST_F(LoadingPageTest, RetryAsksAgainForTheFailedContentAndHidesTheButtonUntilTheNextFailure) {
    const std::string url = server->ContentBaseUrl() + "/experiences/nosuch/android/catalog.json";
    road.Entry().DownloadARExperience(url, "nosuch");
    ASSERT_TRUE(road.StepUntil([&] { return page->presenter->RetryButton->IsActiveSelf(); }));
    EXPECT_EQ(page->presenter->experienceURL, url);

    page->presenter->OnClick("Retry");
    // No frame is stepped after the click, so the button must be hidden within OnClick itself.
    EXPECT_FALSE(page->presenter->RetryButton->IsActiveSelf());
    EXPECT_TRUE(page->presenter->LoadingTween.IsPlaying()) << "the bar keeps running";
    ASSERT_TRUE(road.StepUntil([&] { return page->presenter->RetryButton->IsActiveSelf(); }));
    // One line comes from the first download and one from the retry, which proves that the retry
    // reused both the address and the name.
    EXPECT_EQ(Count("failed '" + url + "' 'nosuch'"), 2) << ::testing::PrintToString(trace.Lines);

    // An entry that fails at once (no address) must leave the button showing.
    road.Entry().DownloadARExperience("", "");
    ASSERT_TRUE(page->presenter->RetryButton->IsActiveSelf());
    // The failure arrives inside this call. A presenter that hid the button after asking, rather
    // than before, would leave it hidden.
    page->presenter->OnClick("Retry");
    EXPECT_TRUE(page->presenter->RetryButton->IsActiveSelf());
}

TEST_F(LoadingPageTest, BackDuringADownloadReturnsHomeAndAbandonsTheDownload) {
    road.Entry().DownloadARExperience(server->CatalogUrl("gallery"), "gallery");
    // Makes sure a download is under way, or Back would have nothing to abandon.
    ASSERT_NE(road.Entry().assetsDownloader, nullptr);
    engine::Ref<LoadingPageController> watched(page);
    page->presenter->OnClick("Back");
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::HomePage);
    road.StepFrames(2);
    EXPECT_FALSE(watched) << "the loading page is gone";
    EXPECT_EQ(manager.GetPage(UILayerId::LoadingPage), nullptr);
    // Gives an abandoned download time to report, so the two zero counts mean something.
    road.StepFrames(200);
    EXPECT_EQ(Count("loaded"), 0) << ::testing::PrintToString(trace.Lines);
    EXPECT_EQ(Count("failed"), 0);
}

} // namespace
} // namespace tessel_test
