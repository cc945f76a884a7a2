// The content page on a real page manager against an in-test HTTP server: banners, dots and
// list entries made once per key also when replies overlap, the commands, and a language
// change that replaces the catalog.
#include <gtest/gtest.h>

#include <set>

#include "pages/ContentPageController.h"
#include "pages/ARExperienceElement.h"
#include "pages/BannerElement.h"
#include "pages/ContentPagePresenter.h"
#include "pages/CreateSpriteFromURL.h"
#include "platform/json/Codec.h"
#include "support/ServerPageTest.h"
#include "ui_framework/Common/LocaleSettings.h"

namespace tessel_test {
namespace {

using Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL;
using UI::RuntimeUI::ContentPageController;

// The presenter's fields are bound by child name, so a renamed child must be renamed in the fields
// too. The slide takes 0.1 to keep the tests short, and the error panel starts inactive so that
// showing it is a visible change.
const char* kContentTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "ContentPage",
  "rectTransform": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}},
  "components": [{"type": "CanvasGroup"}, {"type": "ContentPageController", "fields": {"AnimateDuration": 0.1}},
    {"type": "ContentPagePresenter", "fields": {"BannerRoot": "Banners", "DotRoot": "Dots", "ContentRoot": "List",
      "Blocker": "Blocker", "ErrorPage": "Error"}}],
  "children": [
    {"name": "Banners", "rectTransform": {"sizeDelta": {"x": 1080, "y": 600}}, "components": [{"type": "GUIDViewerController"}]},
    {"name": "Dots", "rectTransform": {}}, {"name": "List", "rectTransform": {}},
    {"name": "Blocker", "rectTransform": {}, "components": [{"type": "CanvasGroup"}]},
    {"name": "Error", "active": false, "rectTransform": {}}]}})";
// "." binds BackgroundImage to the Image on the banner's own object.
const char* kBannerTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "Banner",
  "rectTransform": {"sizeDelta": {"x": 1080, "y": 600}},
  "components": [{"type": "Image"}, {"type": "Button"}, {"type": "BannerElement", "fields": {"BackgroundImage": "."}}]}})";
const char* kDotTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "Dot",
  "rectTransform": {"sizeDelta": {"x": 20, "y": 20}}, "components": [{"type": "Image"}]}})";
// HeadIconImage is the entry's own Image, while the three texts are children found by name.
const char* kElementTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "Entry",
  "rectTransform": {"sizeDelta": {"x": 1000, "y": 200}},
  "components": [{"type": "Image"}, {"type": "Button"}, {"type": "ARExperienceElement", "fields": {"HeadIconImage": ".",
    "TitleText": "Title", "SubTitleText": "Summary", "ViewCountText": "Views"}}],
  "children": [{"name": "Title", "rectTransform": {"sizeDelta": {"x": 600, "y": 60}}, "components": [{"type": "Text"}]},
    {"name": "Summary", "rectTransform": {"sizeDelta": {"x": 600, "y": 60}}, "components": [{"type": "Text"}]},
    {"name": "Views", "rectTransform": {"sizeDelta": {"x": 200, "y": 60}}, "components": [{"type": "Text"}]}]}})";

// One envelope answers both requests: each item is a banner (id) and a list entry (project_id).
// Pictures are left empty: no picture request may follow.
std::string Reply(const std::vector<int>& _ids) {
    // Id 2, for example, gives id 2, project_id 2, operate_id 102 and the title "Item 2". An empty
    // _ids gives an envelope with an empty list.
    std::string items;
    for (int id : _ids) {
        if (!items.empty()) items += ",";
        items += R"({"id":)" + std::to_string(id) + R"(,"project_id":)" + std::to_string(id) + R"(,"operate_id":)" +
                 std::to_string(100 + id) + R"(,"title":"Item )" + std::to_string(id) +
                 R"(","list_summary":"A short summary","view_num":5,"data_type":"none","data_id":"0","image":"","list_image":""})";
    }
    return R"({"code":0,"msg":"ok","data":{"list":[)" + items + "]}}";
}

// Runs the page with the small templates above, so that counts of children and map entries depend
// on the page's code and not on the app's layout.
class ContentPageTest : public ServerPageTest {
protected:
    void SetUp() override {
        // The reply has to be in place before a test opens the page, since the page requests its
        // catalog by itself.
        echo->SetReply(Reply({1, 2, 3}));
        // The home and detail pages are bare: they only need to exist as targets of a route.
        SetUpPages({{"ContentPage", kContentTemplate}, {"Banner-BG", kBannerTemplate}, {"Dot", kDotTemplate},
                    {"Element-BG", kElementTemplate}, {"HomePage", BarePage("HomePage")}, {"DetailPage", BarePage("DetailPage")}});
    }
    // The page in front with its first catalog built.
    ContentPageController& OpenBuilt() {
        auto* page = Open<ContentPageController>(UILayerId::ContentPage);
        // Three entries is the size of SetUp's reply, so a test that sets another reply and calls
        // this must keep three items. The cover is waited for as well, because entries can be
        // there before it is lifted.
        EXPECT_TRUE(StepUntil([&] { return page->presenter->ContentList.size() == 3 && !page->presenter->Blocker->IsActiveSelf(); }));
        return *page;
    }
    static std::set<int> Keys(const std::map<int32_t, engine::Ref<engine::SceneObject>>& _map) {
        // A key whose object is still null is left out, so the set names what was really made and
        // not what was merely reserved.
        std::set<int> keys;
        for (const auto& [key, object] : _map) if (object) keys.insert(key);
        return keys;
    }
};

TEST_F(ContentPageTest, OverlappingRepliesOfThreeBannersMakeThreeBannersAndThreeDots) {
    ContentPageController& page = *Open<ContentPageController>(UILayerId::ContentPage);
    // Item 4 is only in this reply, and items 1 to 3 are also in the page's own. The three runs
    // together must therefore give 1 to 4 once each.
    auto ad = json::Decode<UI::RuntimeUI::Data::AdData>(Reply({1, 2, 3, 4})).Value();
    // Before the banner template is loaded: both runs wait at their first banner, and the
    // page's own reply (items 1 to 3) arrives meanwhile.
    page.DisplayBanner(ad);
    page.DisplayBanner(ad);
    auto& p = *page.presenter;
    // The wait accepts more than four dots on purpose: with an exact count, surplus dots would end
    // in a timeout, while here they reach the exact checks below.
    ASSERT_TRUE(StepUntil([&] { return Keys(p.Banners).size() == 4 && p.Dots.size() >= 4; }));
    // Time for a late duplicate to turn up before the counting.
    StepFor(0.3);
    EXPECT_EQ(Keys(p.Banners), (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(p.Dots.size(), 4u);
    // Children are counted besides the map entries, because a duplicate object could hang in the
    // scene without being in the map.
    EXPECT_EQ(p.BannerRoot->GetChildCount(), 4);
    EXPECT_EQ(p.DotRoot->GetChildCount(), 4);
    // Only the page's own reply feeds the list, and it has three items.
    EXPECT_EQ(p.ContentRoot->GetChildCount(), 3);
    // Empty picture addresses made no request.
    for (const auto& request : echo->Requests())
        EXPECT_TRUE(request.Path == "/api/getAd" || request.Path == "/api/projectList" || request.Path == "/api/behavior") << request.Path;
}

TEST_F(ContentPageTest, BackSendsItsEventAndReturnsHomeErrorBackOnlyReturns) {
    ContentPageController& page = OpenBuilt();
    page.presenter->OnClick("Error_Back");
    // Layers are compared by the address of their id, so it must be the very UILayerId object.
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::HomePage; }));
    // An event would reach the server a little after the click; without this pause the list would
    // be empty either way.
    StepFor(0.2);
    EXPECT_TRUE(Events("square_back").empty());

    // The first half ended on the home page, so the content page is brought to the front again for
    // the other command.
    manager.SwitchRoute(UILayerId::ContentPage);
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::ContentPage; }));
    page.presenter->OnClick("Back");
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::HomePage; }));
    // Waits because the event arrives after the page has changed. The comparison is with a whole
    // list, so a second "square_back" would not pass.
    ASSERT_TRUE(StepUntil([&] { return Events("square_back") == std::vector<std::string>{"点击成功标识"}; }));
}

TEST_F(ContentPageTest, ShownAgainWhileSlidingOutThePageStaysInFront) {
    ContentPageController& page = OpenBuilt();
    // Ten times the template's duration, so the slide-out is certainly still running when the page
    // is called back.
    page.AnimateDuration = 1.f;
    page.presenter->OnClick("Back");
    ASSERT_TRUE(StepUntil([&] { return manager.GetCurrentLayerId() == &UILayerId::HomePage; }));
    // The home page is already current while this one is still active: it is deactivated only at
    // the end of its slide. That late step is what must not hit the page once it is shown again.
    ASSERT_TRUE(page.GetSceneObject()->IsActiveSelf()) << "still sliding out";
    manager.SwitchRoute(UILayerId::ContentPage);  // at once back to the catalog
    StepFor(1.5);  // well past the slide-out's end
    EXPECT_EQ(manager.GetCurrentLayerId(), &UILayerId::ContentPage);
    EXPECT_TRUE(page.GetSceneObject()->IsActiveSelf());
    // Position 0 is the place in front; a slide-out that carried on would have left another x.
    EXPECT_FLOAT_EQ(page.GetTransform()->GetLocalPosition().x, 0.f) << "slid in, not out";
}

TEST_F(ContentPageTest, ALanguageChangeLeavesOnlyTheNewReplysEntries) {
    ContentPageController& page = OpenBuilt();
    // Changed before the language event, because the event starts the reload that must receive the
    // new items.
    echo->SetReply(Reply({7, 8}));
    UI::Kiln_UIFramework::Runtime::Common::LocaleSettings::OnChangedLanguage();
    // Checked without stepping a frame, so the cover has to come back within the event itself.
    EXPECT_TRUE(page.presenter->Blocker->IsActiveSelf()) << "the cover is back while the catalog reloads";
    // The sets must be equal, so the wait ends only when the new entries are there and the old 1
    // to 3 are gone.
    ASSERT_TRUE(StepUntil([&] { return Keys(page.presenter->ContentList) == std::set<int>{7, 8}; }));
    EXPECT_EQ(Keys(page.presenter->Banners), (std::set<int>{7, 8}));
    EXPECT_EQ(page.presenter->Dots.size(), 2u);
}

TEST_F(ContentPageTest, ALanguageChangeDropsWhatTheOldRepliesAreStillMaking) {
    // Opened without waiting for the first catalog, so replies can pile up while the templates are
    // still loading.
    ContentPageController& page = *Open<ContentPageController>(UILayerId::ContentPage);
    auto& p = *page.presenter;
    echo->SetReply(Reply({7, 8}));
    // Replies in the old language still waiting for their templates when the language changes.
    page.DisplayBanner(json::Decode<UI::RuntimeUI::Data::AdData>(Reply({4, 5})).Value());
    // Neither 4 nor 5 is in any reply the server gives here, so either key found later can only
    // come from these two calls.
    page.DisplayARExperiences(Reply({4, 5}));
    UI::Kiln_UIFramework::Runtime::Common::LocaleSettings::OnChangedLanguage();
    // Only the new keys are asked for, so a leftover does not block the wait but is caught by the
    // exact comparison after the pause.
    ASSERT_TRUE(StepUntil([&] { return Keys(p.ContentList).contains(7) && Keys(p.ContentList).contains(8); }));
    StepFor(0.3);
    EXPECT_EQ(Keys(p.ContentList), (std::set<int>{7, 8}));
    EXPECT_EQ(Keys(p.Banners), (std::set<int>{7, 8}));
    EXPECT_EQ(p.Dots.size(), 2u);
    // Objects finished for an old reply could sit under the roots without being in the maps, so
    // the children are counted too.
    EXPECT_EQ(p.BannerRoot->GetChildCount(), 2);
    EXPECT_EQ(p.DotRoot->GetChildCount(), 2);
    EXPECT_EQ(p.ContentRoot->GetChildCount(), 2);
}

TEST_F(ContentPageTest, AFailedCatalogRequestShowsTheErrorPanelAndRetryRecovers) {
    ContentPageController& page = OpenBuilt();
    // Port 1 on loopback, where no test server listens, makes the request fail at once without
    // leaving the machine.
    config.Set("BaseUrl", "http://127.0.0.1:1");
    ApplySettings();
    page.RequestData();
    ASSERT_TRUE(StepUntil([&] { return page.presenter->ErrorPage->IsActiveSelf(); }));
    // The working address is restored before "Retry", so the same page recovers without being
    // opened again.
    config.Set("BaseUrl", echo->BaseUrl());
    ApplySettings();
    page.presenter->OnClick("Retry");
    ASSERT_TRUE(StepUntil([&] { return !page.presenter->ErrorPage->IsActiveSelf(); }));
}

// IsUrl finds an address inside the text, which the HTTP layer then refuses as a whole: that
// picture stays empty, the error logged, and the list is still built.
TEST_F(ContentPageTest, APictureTextTheHttpLayerRefusesLeavesThatPictureEmpty) {
    std::string reply = Reply({1, 2, 3});
    // 15 is the length of "list_image":"" with its quotes. Only the first match is replaced, so
    // item 1 alone gets the odd text; "image":"" does not match because of the leading quote.
    reply.replace(reply.find(R"("list_image":"")"), 15, R"("list_image":"cover: http://127.0.0.1:1/a.png")");
    // A precondition of the test: if IsUrl turned the text down, no request would be tried and
    // nothing would be refused.
    ASSERT_TRUE(CreateSpriteFromURL::IsUrl("cover: http://127.0.0.1:1/a.png"));
    echo->SetReply(reply);
    ContentPageController& page = OpenBuilt();
    EXPECT_EQ(page.presenter->ContentRoot->GetChildCount(), 3);
    EXPECT_FALSE(page.presenter->ErrorPage->IsActiveSelf());
    // Exactly one error: the refused picture is reported once and the empty ones report nothing.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

// A scheme alone, another scheme, and a host name without a dot do not count as addresses; a port,
// a query string and text around the address do no harm.
TEST(CreateSpriteFromURLTest, AddressesAreFoundAnywhereInTheText) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://cdn.example.com/covers/castle.jpg", true}, {"http://127.0.0.1:8443/a.png", true},
        {"see http://a.b/c?x=1&y=2 here", true}, {"", false}, {"castle.jpg", false}, {"ftp://a.b/c", false},
        {"http://localhost/x", false}, {"https://", false}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(CreateSpriteFromURL::IsUrl(text), expected) << "'" << text << "'";
}

} // namespace
} // namespace tessel_test

namespace tessel_test {
namespace {

// The app's own ContentPage, Banner-BG, Dot and Element-BG templates.
class ContentPageTemplateTest : public ServerPageTest {
protected:
    void SetUp() override {
        std::string reply = Reply({1, 2, 3});
        std::string summary;
        // The sentence has 50 characters, so twelve of them make 600, far more than two lines
        // hold.
        for (int i = 0; i < 12; ++i) summary += "A castle on your table, its walls and its towers. ";
        // 15 is the length of "A short summary".
        reply.replace(reply.find("A short summary"), 15, summary);  // item 1's
        echo->SetReply(reply);
        SetUpPages({{"HomePage", BarePage("HomePage")}, {"DetailPage", BarePage("DetailPage")}}, true);
    }
    // A rectangle's bounds in world space: left, bottom, right, top.
    static glm::vec4 Bounds(engine::RectTransform& _rect) {
        // Corner 0 is the bottom left and corner 2 the top right, so in the result x is left, y
        // bottom, z right and w top. The layout checks below read the edges by these names, and
        // this holds for rectangles that are not rotated.
        const auto corners = _rect.GetWorldCorners();
        return {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
    }
};

TEST_F(ContentPageTemplateTest, TheSameBannersTwiceKeepOneBannerAndDotEachAndTheEntriesStackInTheList) {
    auto* page = Open<ContentPageController>(UILayerId::ContentPage);
    auto& p = *page->presenter;
    ASSERT_TRUE(StepUntil([&] { return p.ContentList.size() == 3 && !p.Blocker->IsActiveSelf(); }));
    // The same ids a second time, after the first set is complete: nothing may be added.
    page->DisplayBanner(json::Decode<UI::RuntimeUI::Data::AdData>(Reply({1, 2, 3})).Value());
    StepFor(0.5);
    EXPECT_EQ(p.BannerRoot->GetChildCount(), 3);
    EXPECT_EQ(p.DotRoot->GetChildCount(), 3);
    ASSERT_EQ(p.Dots.size(), 3u);

    // The dots in one row, 16 apart, centred under the banners.
    std::vector<glm::vec4> dots;
    for (auto& dot : p.Dots) dots.push_back(Bounds(*static_cast<engine::RectTransform*>(dot->GetTransform())));
    // The gap is the left edge of the next dot minus the right edge of the one before.
    EXPECT_FLOAT_EQ(dots[1].x - dots[0].z, 16.f);
    EXPECT_FLOAT_EQ(dots[2].x - dots[1].z, 16.f);
    EXPECT_FLOAT_EQ(dots[0].y, dots[2].y);
    // The middle of the whole row, from the first dot's left edge to the last one's right edge,
    // against the middle of the banner area, with half a unit allowed.
    EXPECT_NEAR((dots[0].x + dots[2].z) / 2, (Bounds(*p.BannerRoot).x + Bounds(*p.BannerRoot).z) / 2, 0.5f);
    // The banner in view is the first: its dot alone has the active colour.
    EXPECT_EQ(p.Dots[0]->Color, p.ActivateColor);
    EXPECT_EQ(p.Dots[1]->Color, p.DeactivateColor);
    EXPECT_EQ(p.Dots[2]->Color, p.DeactivateColor);
    EXPECT_NE(p.ActivateColor, p.DeactivateColor);

    // The entries one below the other inside the content, which grew to hold them.
    std::vector<glm::vec4> rows;
    // Taken in reply order through the map's keys, so the spacing below also proves the order from
    // top to bottom.
    for (int id : {1, 2, 3}) rows.push_back(Bounds(*static_cast<engine::RectTransform*>(p.ContentList[id]->GetTransform())));
    const glm::vec4 content = Bounds(*p.ContentRoot);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The y axis points up, so top minus bottom is the height. With 16 above, 48 below and 28
        // between them, three rows of 280 make the content 16 + 840 + 56 + 48 = 960 high.
        EXPECT_FLOAT_EQ(rows[i].w - rows[i].y, 280.f);
        EXPECT_FLOAT_EQ(rows[i].x, content.x + 40.f);
        EXPECT_FLOAT_EQ(rows[i].z, content.z - 40.f);
        if (i > 0) EXPECT_FLOAT_EQ(rows[i - 1].y - rows[i].w, 28.f) << "entry " << i;
    }
    EXPECT_FLOAT_EQ(content.w - rows[0].w, 16.f);
    EXPECT_FLOAT_EQ(rows[2].y - content.y, 48.f);

    // The fields of an entry and of a banner.
    auto* first = p.ContentList[1]->GetComponent<ARExperienceElement>();
    EXPECT_EQ(first->TitleText->GetText(), "Item 1");
    EXPECT_EQ(first->ViewCountText->GetText(), "5");
    const std::string cut = first->SubTitleText->GetText();
    // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared. A shorter
    // text would make the subtraction wrap around, hence the fatal check first.
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "…") << "a summary longer than its two lines";
    // Well under the 600 bytes sent, so the text was really shortened and did not just get an
    // ellipsis at its end.
    EXPECT_LT(cut.size(), 200u);
    auto* banner = p.Banners[2]->GetComponent<Kiln_UIFramework::Runtime::Common::BannerElement>();
    EXPECT_EQ(banner->TitleText->GetText(), "Item 2");
}

} // namespace
} // namespace tessel_test
