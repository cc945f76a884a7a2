// The detail page on a real page manager against an in-test HTTP server: the arrow rules,
// starting an experience without content for the platform, "Back" without a detail, the reset
// when the page leaves, paging that stops the video, and slow pictures and markers arriving
// after the page is gone.
#include <gtest/gtest.h>

#include "pages/DetailPageController.h"
#include "pages/DetailPagePresenter.h"
#include "platform/engine/Scene.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/PointerEvents.h"
#include "support/ServerPageTest.h"
#include "ui_framework/Util/NotificationCenter.h"

namespace tessel_test {
namespace {

using UI::RuntimeUI::DetailPageController;

// The page starts with the blocker active and the texts, buttons, arrows and error panel inactive,
// so a test that finds one of those active knows that the page switched it on. The presenter finds
// its parts by paths from the root, such as "Texts/Title"; renaming a child means changing its
// path here too. Both durations are 0.1 seconds, so the waits of 0.2 seconds and more in the tests
// outlast a slide or a fade.
const char* kDetailTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "DetailPage",
  "rectTransform": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}},
  "components": [{"type": "CanvasGroup"}, {"type": "DetailPageController", "fields": {"AnimateDuration": 0.1, "FadeDuration": 0.1}},
    {"type": "DetailPagePresenter", "fields": {"TextGroup": "Texts", "Blocker": "Blocker", "TitleText": "Texts/Title",
      "DescriptText": "Texts/About", "Buttons": "Buttons", "DetailListRoot": "Media", "MarkerListRoot": "Markers",
      "LeftArrowBanner": "MediaLeft", "RightArrowBanner": "MediaRight", "LeftArrowMarker": "MarkerLeft",
      "RightArrowMaker": "MarkerRight", "ErrorPage": "Error"}}],
  "children": [
    {"name": "Texts", "active": false, "rectTransform": {}, "children": [
      {"name": "Title", "rectTransform": {}, "components": [{"type": "Text"}]},
      {"name": "About", "rectTransform": {}, "components": [{"type": "Text"}]}]},
    {"name": "Blocker", "rectTransform": {}, "components": [{"type": "CanvasGroup"}]},
    {"name": "Buttons", "active": false, "rectTransform": {}},
    {"name": "Media", "rectTransform": {"sizeDelta": {"x": 1080, "y": 600}}, "components": [{"type": "GUIDViewerController", "fields": {"currentShowIndex": 1}}]},
    {"name": "Markers", "rectTransform": {"sizeDelta": {"x": 1080, "y": 300}}},
    {"name": "MediaLeft", "active": false, "rectTransform": {}}, {"name": "MediaRight", "active": false, "rectTransform": {}},
    {"name": "MarkerLeft", "active": false, "rectTransform": {}}, {"name": "MarkerRight", "active": false, "rectTransform": {}},
    {"name": "Error", "active": false, "rectTransform": {}}]}})";
const char* kPictureTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "Picture",
  "rectTransform": {}, "components": [{"type": "Image"}]}})";
// The overlay has to stay the first child, since the paging test fetches it with GetChild(0), and
// the button sits on the root because that test clicks the element itself to play the video.
const char* kVideoTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "Video",
  "rectTransform": {}, "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}, {"type": "Button"}],
  "children": [{"name": "Overlay", "rectTransform": {}}]}})";

// Each test talks to the page through the presenter's fields and OnClick, and to the server
// through the reply set beforehand and the requests and events recorded afterwards. Replies arrive
// while the engine steps, so results that depend on the server are awaited with StepUntil.
class DetailPageTest : public ServerPageTest {
protected:
    void SetUp() override {
        // The content page gets a bare template because it only has to be the layer that comes to
        // the front when the detail page leaves.
        SetUpPages({{"DetailPage", kDetailTemplate}, {"Detail-BG", kPictureTemplate}, {"Detail-VideoBG", kVideoTemplate},
                    {"ContentPage", BarePage("ContentPage")}});
        Open<Kiln_UIFramework::Runtime::Common::UIBaseController>(UILayerId::ContentPage);  // under the detail page
    }
    // The detail reply: pictures and markers are addresses on the test server.
    std::string Reply(bool _video, int _pictures, int _markers, const std::string& _androidJson = "") {
        // A true flag puts an address in the video field that is no playable clip, which is enough
        // for tests that only count media entries; false leaves the field empty, meaning a detail
        // without a video. The conditional yields a std::string, so this calls the other overload
        // and not itself.
        return Reply(_video ? echo->BaseUrl() + "/status/404" : "", _pictures, _markers, _androidJson);
    }
    // Takes the video address as given. A string literal as first argument reaches this overload
    // only when all five arguments are passed: with four or fewer, C++ prefers turning the pointer
    // into the bool of the overload above. Pass a std::string, as the paging test does, to be
    // independent of that.
    std::string Reply(const std::string& _video, int _pictures, int _markers, const std::string& _androidJson = "",
                      const std::string& _mediaStem = "") {
        // Builds a JSON array of numbered addresses: a count of 2 with kind "p" and stem "slow/1/"
        // gives the paths /slow/1/p0.png and /slow/1/p1.png under the server's base address. A
        // count of 0 gives an empty array.
        auto list = [&](int _count, const std::string& _kind) {
            const std::string _stem = _mediaStem + _kind;
            std::string items;
            for (int i = 0; i < _count; ++i) items += (i ? "," : "") + ("\"" + echo->BaseUrl() + "/" + _stem + std::to_string(i) + ".png\"");
            return "[" + items + "]";
        };
        // The values are pasted in without escaping, so a quote or backslash in the video address
        // or the Android JSON has to be escaped by the caller, or the reply stops being valid
        // JSON.
        return R"({"code":0,"msg":"ok","data":{"title":"Castle","project_name":"castle","project_id":9,"view_num":3,"detail_content":"About",)"
               R"("detail_video":")" + _video + R"(","detail_images":)" + list(_pictures, "p") +
               R"(,"recognize_images":)" + list(_markers, "m") + R"(,"android_resource":{"bundle_size":"2 MB","json":")" + _androidJson +
               R"("},"ios_resource":{"bundle_size":"3 MB","json":""}}})";
    }
    // Returns once the buttons are active, which tells that the detail has been applied; pictures
    // and markers may still be on their way, so callers wait for HeadImages themselves. The check
    // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    DetailPageController& Show(const std::string& _reply) {
        echo->SetReply(_reply);
        auto* page = Open<DetailPageController>(UILayerId::DetailPage);
        // The reply has to be set before this, as the notification is what makes the page ask for
        // the detail. The id is wrapped in std::string because std::any would store a bare literal
        // as a const char*, which a cast to std::string does not match.
        Kiln_UIFramework::Runtime::Util::NotificationCenter::GetNotificationCenter().PostNotification(
            DetailPageController::DetailNotification, {std::string("12")});
        EXPECT_TRUE(StepUntil([&] { return page->presenter->Buttons->IsActiveSelf(); }));
        return *page;
    }
    // Matches by prefix, so "Picture" also counts an object whose name goes on after that word. It
    // searches the scene and not one page, so it still works once the page is destroyed.
    static size_t CountNamed(const std::string& _name) {
        size_t count = 0;
        for (auto* transform : engine::SceneObject::FindObjectsOfType<engine::Transform>(true))
            if (transform->GetSceneObject()->GetName().rfind(_name, 0) == 0) ++count;
        return count;
    }
    // A horizontal drag over the pager from _fromX to _toX (screen pixels).
    static void Drag(UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController& _pager, float _fromX, float _toX) {
        // Press and current position start at the same point, and the drag ends where it last
        // moved to, so the travel is exactly _toX minus _fromX: from 900 to 300 it is 600 pixels
        // to the left.
        ui::PointerEventData event;
        event.Position = event.PressPosition = {_fromX, 1200.f};
        _pager.OnBeginDrag(event);
        event.Position = {_toX, 1200.f};
        _pager.OnDrag(event);
        _pager.OnEndDrag(event);
    }
};

TEST_F(DetailPageTest, ArrowsShowForTwoOrMoreMediaEntriesAndTwoOrMoreMarkers) {
    struct Case { bool video; int pictures; int markers; bool mediaArrows; bool markerArrows; };
    // The video counts as a media entry: with one picture it makes two, so the first case shows
    // media arrows, while its single marker shows none. The second case has one media entry and
    // two markers and turns that round. The third reaches two media entries with pictures alone.
    for (const Case& c : {Case{true, 1, 1, true, false}, Case{false, 1, 2, false, true}, Case{false, 2, 0, true, false}}) {
        SCOPED_TRACE(std::to_string(c.video) + "/" + std::to_string(c.pictures) + "/" + std::to_string(c.markers));
        DetailPageController& page = Show(Reply(c.video, c.pictures, c.markers));
        auto& p = *page.presenter;
        EXPECT_EQ(p.TitleText->GetText(), "Castle");
        EXPECT_EQ(p.LeftArrowBanner->IsActiveSelf(), c.mediaArrows) << c.video << c.pictures;
        EXPECT_EQ(p.RightArrowBanner->IsActiveSelf(), c.mediaArrows);
        EXPECT_EQ(p.LeftArrowMarker->IsActiveSelf(), c.markerArrows) << c.markers;
        EXPECT_EQ(p.RightArrowMaker->IsActiveSelf(), c.markerArrows);
        ASSERT_TRUE(StepUntil([&] { return p.HeadImages.size() == size_t(c.video) + size_t(c.pictures); }));
        // The last request is the one made in this turn of the loop; its query shows that the id
        // from the notification was passed on.
        EXPECT_TRUE(Requests("/api/getProjectDetail").back().Query == "operate_id=12");
        manager.HidePage(1);
        // The same page object is used again in the next turn, so the slide-out has to finish
        // first.
        ASSERT_TRUE(StepUntil([&] { return !page.GetSceneObject()->IsActiveSelf(); }));
    }
}

TEST_F(DetailPageTest, LeavingResetsThePageToItsCover) {
    DetailPageController& page = Show(Reply(false, 2, 2));
    auto& p = *page.presenter;
    ASSERT_TRUE(StepUntil([&] { return p.HeadImages.size() == 2; }));
    page.presenter->OnClick("Back");
    ASSERT_TRUE(StepUntil([&] { return !page.GetSceneObject()->IsActiveSelf(); }));
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::ContentPage);
    ASSERT_TRUE(StepUntil([&] { return Events("ardetail_back") == std::vector<std::string>{"点击成功标识"}; }));
    // Shows the page again without posting an id, so no new detail is loaded and the checks below
    // see what the reset left behind.
    manager.AddPage(UILayerId::DetailPage);
    EXPECT_TRUE(page.GetSceneObject()->IsActiveSelf());
    EXPECT_TRUE(p.Blocker->IsActiveSelf());
    EXPECT_EQ(p.Blocker->GetComponent<ui::CanvasGroup>()->Alpha, 1.f);
    EXPECT_FALSE(p.Buttons->IsActiveSelf());
    EXPECT_FALSE(p.LeftArrowBanner->IsActiveSelf());
    EXPECT_FALSE(p.arExperienceDetailData.has_value());
    EXPECT_TRUE(p.HeadImages.empty() && p.MarkerList.empty() && p.MarkerMark.empty());
    EXPECT_EQ(p.TitleText->GetText(), "");
    // The lists have to be empty at once, but the media objects are given a few steps to leave the
    // strip before its children are counted.
    StepFor(0.2);
    EXPECT_EQ(p.DetailListRoot->GetChildCount(), 0u) << "the old media objects are gone";
}

TEST_F(DetailPageTest, PicturesAndMarkersArrivingAfterThePageWasLeftStayOffTheNextDetail) {
    // Every picture answers a second after it was asked for: the user leaves first.
    DetailPageController& page = Show(Reply("", 2, 0, "", "slow/1/"));
    auto& p = *page.presenter;
    page.presenter->OnClick("Back");
    ASSERT_TRUE(StepUntil([&] { return !page.GetSceneObject()->IsActiveSelf(); }));
    // Longer than the one second the pictures take, so their answers come in while the page is
    // hidden and before it is shown again.
    StepFor(1.5);
    manager.AddPage(UILayerId::DetailPage);
    StepFor(0.2);
    EXPECT_TRUE(p.HeadImages.empty());
    EXPECT_EQ(p.DetailListRoot->GetChildCount(), 0u) << "no picture of the left detail";
    // Without this the test would also pass if the page had never asked for the pictures.
    EXPECT_EQ(Requests("/slow/1/p0.png").size() + Requests("/slow/1/p1.png").size(), 2u) << "the pictures were asked for";
}

// Addresses the HTTP layer refuses: the picture still joins the strip without a picture, and
// the markers after a refused one are still asked for.
TEST_F(DetailPageTest, RefusedPictureAndMarkerAddressesLeaveOnlyTheirOwnElementEmpty) {
    std::string reply = Reply(false, 1, 2);
    // An empty address, and one that passes IsUrl (it searches the text) but not the HTTP layer.
    for (const char* list : {R"("detail_images":[)", R"("recognize_images":[)"}) {
        // Inserting right behind the opening bracket puts the two bad addresses in front of the
        // good ones: three pictures and four markers in all. The inserted text ends in a comma, so
        // each list must already hold at least one entry for the JSON to stay valid.
        const size_t at = reply.find(list) + std::string(list).size();
        reply.insert(at, R"("","cover: http://127.0.0.1:1/a.png",)");
    }
    DetailPageController& page = Show(reply);
    auto& p = *page.presenter;
    ASSERT_TRUE(StepUntil([&] { return p.HeadImages.size() == 3; })) << "the refused pictures join too";
    EXPECT_EQ(p.DetailListRoot->GetChildCount(), 3u) << "every element the page made is one it knows";
    // Both good markers stand behind the two refused ones, so their requests prove that loading
    // went on past the refusals.
    ASSERT_TRUE(StepUntil([&] { return Requests("/m0.png").size() == 1 && Requests("/m1.png").size() == 1; }));
    EXPECT_TRUE(Requests("/p0.png").size() >= 1);
}

// "Back" and at once the next entry: the page comes back while it still slides out. The reset
// of the detail left runs then, not over the next one, and the page stays in front.
TEST_F(DetailPageTest, ShownAgainWhileSlidingOutItShowsOnlyTheNextDetail) {
    DetailPageController& page = Show(Reply(false, 2, 0));
    auto& p = *page.presenter;
    ASSERT_TRUE(StepUntil([&] { return p.HeadImages.size() == 2; }));
    page.presenter->OnClick("Back");
    // A single step, and no wait for the page to hide, so that the next detail arrives while the
    // slide-out is still under way.
    engine.Step();
    // This detail has one picture where the first had two, so anything left over from the first
    // shows up in the counts below.
    Show(Reply(false, 1, 0));
    StepFor(0.5);  // well past the slide-out's end
    EXPECT_TRUE(page.GetSceneObject()->IsActiveSelf());
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::DetailPage);
    EXPECT_TRUE(p.Buttons->IsActiveSelf());
    EXPECT_EQ(p.TitleText->GetText(), "Castle");
    EXPECT_EQ(p.HeadImages.size(), 1u) << "only the next detail's picture";
    EXPECT_EQ(p.DetailListRoot->GetChildCount(), 1u);
    EXPECT_FLOAT_EQ(page.GetTransform()->GetLocalPosition().x, 0.f) << "slid in, not out";
}

TEST_F(DetailPageTest, BackWithoutADetailSendsNothingAndStillHidesThePage) {
    auto* page = Open<DetailPageController>(UILayerId::DetailPage);
    page->presenter->OnClick("Back");
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::ContentPage);
    // Gives an event time to reach the server before its absence is checked.
    StepFor(0.3);
    EXPECT_TRUE(Events("ardetail_back").empty());
}

TEST_F(DetailPageTest, AnExperienceWithoutAndroidContentStartsNothingOnAndroid) {
    DetailPageController& page = Show(Reply(false, 1, 0, ""));
    // Taken after the page is shown, so an equal stack later means that the click neither opened
    // nor closed a page.
    const auto stack = manager.GetRuntimeLayerStack();
    page.presenter->OnClick("ARExperience");
    StepFor(0.3);
    EXPECT_TRUE(Events("ardetail_play").empty());
    EXPECT_EQ(manager.GetRuntimeLayerStack(), stack);
}

TEST_F(DetailPageTest, AnIdThatIsNotADecimalMakesNoRequest) {
    auto* page = Open<DetailPageController>(UILayerId::DetailPage);
    // The handler is called directly. "12a" starts with digits, so a parser that stops at the
    // first bad character would take it for 12; 2.5 arrives as a double and not as text.
    page->DisplayARExperienceDetail({std::string("12a")});
    page->DisplayARExperienceDetail({2.5});
    StepFor(0.3);
    EXPECT_TRUE(Requests("/api/getProjectDetail").empty());
}

TEST_F(DetailPageTest, PagingTheMediaStripStopsAPlayingVideo) {
    const std::string clip = std::string(TESSEL_SAMPLES_CONTENT) + "/media/gallery.mp4";
    DetailPageController& page = Show(Reply(clip, 2, 0));
    auto& p = *page.presenter;
    auto* pager = p.DetailListRoot->GetSceneObject()->GetComponent<UI::Kiln_UIFramework::Runtime::Common::GUIDViewerController>();
    ASSERT_NE(pager, nullptr);
    // Four things have to be ready: three elements (the video and two pictures), the video player,
    // its prepared clip, and the pager's Slided handler. A drag made before the handler is set
    // could turn the page without the video hearing of it.
    ASSERT_TRUE(StepUntil([&] { return p.HeadImages.size() == 3 && p.VideoPlayer && p.VideoPlayer->IsPrepared() && pager->Slided; }))
        << "the video, the pictures and the pager's handler";
    // The video comes before the pictures in the list, so the front element is the one with the
    // player and the button.
    engine::SceneObject* video = p.HeadImages.front().Get();
    engine::SceneObject* overlay = video->GetTransform()->GetChild(0)->GetSceneObject();
    EXPECT_TRUE(overlay->IsActiveSelf());

    video->GetComponent<ui::Button>()->Click();  // the element's button plays the video
    ASSERT_TRUE(p.VideoPlayer->IsPlaying());
    EXPECT_FALSE(overlay->IsActiveSelf());
    StepFor(0.2);

    // The strip is 1080 wide in the template, so a fifth is 216 and the drag of 600 is well beyond
    // it.
    Drag(*pager, 900.f, 300.f);  // more than a fifth of the width to the left: the next page
    ASSERT_TRUE(StepUntil([&] { return !p.VideoPlayer->IsPlaying(); })) << "the page turned with the video playing on";
    EXPECT_TRUE(overlay->IsActiveSelf());
    EXPECT_EQ(pager->GetCurrentIndex(), 1);
}

TEST_F(DetailPageTest, PicturesAndMarkersArrivingAfterThePageIsGoneTouchNothing) {
    // Every picture and marker answers a second after it was asked for.
    DetailPageController& page = Show(Reply("", 2, 2, "", "slow/1/"));
    EXPECT_TRUE(page.presenter->HeadImages.empty() && page.presenter->MarkerList.empty()) << "nothing has arrived yet";
    // Counted before the page goes, so that the comparison at the end shows only what the late
    // answers added.
    const size_t pictures = CountNamed("Picture");
    manager.RemovePage();
    // From the next step on, page and its presenter must not be touched; the checks after the wait
    // therefore use only the scene, the log and the recorded requests.
    engine::Destroy(page.GetSceneObject());
    engine.Step();
    StepFor(1.5);
    EXPECT_EQ(CountNamed("Picture"), pictures) << "no picture element was made for the destroyed page";
    EXPECT_EQ(CountNamed("Maker"), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_GE(Requests("/slow/1/m0.png").size() + Requests("/slow/1/m1.png").size(), 1u) << "the markers were asked for";
}

} // namespace
} // namespace tessel_test
