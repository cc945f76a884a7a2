// BuiltInBrowser on a real WebKitGTK under Xvfb, with pages served by tessel-server.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/device/Device.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Screen.h"
#include "platform/settings/Settings.h"
#include "platform/gtk/MainContext.h"
#include "services/BuiltInBrowser.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"
#include "support/TestPhone.h"
#include "tools/server/SharedServer.h"

namespace {

using TesselModule::Runtime::Cores::Common::BuiltInBrowser;
using tessel_server_test::ServerProcess;
using tessel_server_test::SharedServer;
using tessel_test::StepUntilInRealTime;

// Fixture for the tests below, which drive a BuiltInBrowser while a server from SharedServer()
// supplies the pages. Page loads take real time, so they are awaited with StepUntilInRealTime and
// a limit in seconds, while fades and deferred destruction are driven by stepping the engine.
class BuiltInBrowserTest : public tessel_test::EngineTest {
protected:
    BuiltInBrowserTest() : server(&SharedServer()), trusted(*server) {}
    void SetUp() override {
        // These checks sit in SetUp because a gtest ASSERT returns without a value, which a
        // constructor does not allow. When one fails, the test body is skipped, so no test waits
        // for a page that cannot load.
        ASSERT_TRUE(server->Started()) << server->Failure();
        ASSERT_TRUE(gtk::MainContext::Current().IsAvailable()) << "these tests need a display (xvfb-run)";
    }

    std::string Page(const std::string& _path) const { return server->Url() + _path; }
    static std::string Navigate(const std::string& _escapedTarget) { return "/pages/navigate?to=" + _escapedTarget; }

    // Shows _url and waits until its page finished (the schemes are registered then).
    void ShowAndWait(BuiltInBrowser& _browser, const std::string& _url, int& _finished) {
        // Waiting for the count to rise above its earlier value lets a test call this more than
        // once with the same counter. A timeout marks the test failed but returns only from this
        // helper, so the caller's next lines still run.
        const int before = _finished;
        _browser.Show(_url);
        ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return _finished > before; }, 20.0)) << _url;
    }

    // Not owned. It is declared before trusted because members are initialised in declaration
    // order and trusted is built from *server.
    ServerProcess* server;
    tessel_server_test::TrustingSettings trusted;
};

// The order is the point here: the caller's observer must run while the view is still showing, and
// only afterwards may the operate message close the browser. openWhenSeen therefore records the
// state inside the callback, since it could not be recovered once the object is gone.
TEST_F(BuiltInBrowserTest, OperateBackClosesTheBrowserAfterTheCallersObserverSawIt) {
    std::vector<std::string> seen;
    bool openWhenSeen = false;
    int finished = 0;
    BuiltInBrowser browser(
        [&](BuiltInBrowser& _b, const web::WebViewMessage& _m) {
            seen.push_back(_m.Scheme + "/" + _m.Path);
            openWhenSeen = _b.builtInBrowser && _b.builtInBrowser->IsShowing();
        },
        [&] { ++finished; }, false);
    ShowAndWait(browser, Page("/pages/hello"), finished);
    EXPECT_EQ(browser.builtInBrowser->GetUrlSchemes(), (std::vector<std::string>{"tessel", "operate"}));

    browser.Show(Page(Navigate("operate%3A%2F%2Fback")));
    // Waits for the host object to go and not for the message, because the observer is called
    // before the close has taken effect.
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return !browser.builtInBrowserGameObject; }, 20.0));
    // Exactly one entry also shows that the ordinary load of /pages/hello sent no message to the
    // observer.
    EXPECT_EQ(seen, (std::vector<std::string>{"operate/back"}));
    EXPECT_TRUE(openWhenSeen);
    EXPECT_FALSE(engine::SceneObject::Find(BuiltInBrowser::BrowserName));
    browser.Show(Page("/pages/hello"));  // a closed browser shows nothing
    EXPECT_FALSE(engine::SceneObject::Find(BuiltInBrowser::BrowserName));
}

TEST_F(BuiltInBrowserTest, ATesselNavigationReachesTheObserversAndDoesNotClose) {
    std::optional<web::WebViewMessage> message;
    int finished = 0;
    BuiltInBrowser browser([&](BuiltInBrowser&, const web::WebViewMessage& _m) { message = _m; }, [&] { ++finished; },
                           false);
    ShowAndWait(browser, Page("/pages/hello"), finished);
    browser.Show(Page(Navigate("tessel%3A%2F%2Fdetail%2Fopen%3Fid%3D1002%26lang%3Den")));
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return message.has_value(); }, 20.0));
    EXPECT_EQ(message->Scheme, "tessel");
    EXPECT_EQ(message->Path, "detail/open");
    EXPECT_EQ(message->Args, (std::map<std::string, std::string>{{"id", "1002"}, {"lang", "en"}}));
    // A close takes effect only when the engine steps, so checking straight after the message
    // could pass too early. The extra frames give an unwanted close time to show.
    engine.StepFrames(5);
    EXPECT_TRUE(browser.builtInBrowser);
    EXPECT_TRUE(browser.builtInBrowser->IsShowing());
}

// Browsers that are open together use one scene object and add a web view each, hence equal host
// pointers, two WebView components and different views. Closing either browser destroys the shared
// host and with it the other one's view.
TEST_F(BuiltInBrowserTest, TwoBrowsersShareTheHostObjectAndCloseTogether) {
    BuiltInBrowser first(nullptr, nullptr, false);
    BuiltInBrowser second(nullptr, nullptr, false);
    ASSERT_EQ(first.builtInBrowserGameObject.Get(), second.builtInBrowserGameObject.Get());
    EXPECT_EQ(first.builtInBrowserGameObject->GetName(), "Built-In Browser");
    EXPECT_EQ(first.builtInBrowserGameObject->GetComponents<web::WebView>().size(), 2u);
    EXPECT_NE(first.builtInBrowser.Get(), second.builtInBrowser.Get());

    second.CloseBrowser();
    engine.Step();
    EXPECT_FALSE(first.builtInBrowser);
    EXPECT_FALSE(second.builtInBrowser);
}

TEST_F(BuiltInBrowserTest, TheViewFillsTheScreenAndTheToolbarIsOptional) {
    BuiltInBrowser plain(nullptr, nullptr, false);
    EXPECT_EQ(plain.builtInBrowser->GetFrame(), (web::WebViewFrame{0, 0, render::Screen::Width(), render::Screen::Height()}));
    EXPECT_FALSE(plain.builtInBrowser->IsToolbarShowing());
    // With the toolbar hidden there is no label at all, as opposed to an empty one.
    EXPECT_FALSE(plain.builtInBrowser->GetShownToolbarButtonText());
    BuiltInBrowser withToolbar(nullptr, nullptr, true);
    EXPECT_TRUE(withToolbar.builtInBrowser->IsToolbarShowing());
    EXPECT_EQ(withToolbar.builtInBrowser->GetShownToolbarButtonText(), "Done");  // no phone: no Chinese system
}

// Each case installs a phone with another system language before the browser is made. The three
// Chinese settings give the Chinese label, and the other two fall back to "Done".
TEST_F(BuiltInBrowserTest, TheToolbarsButtonSaysDoneInTheSystemsLanguage) {
    struct Case { const char* SystemLanguage; const char* Label; };
    const Case cases[] = {{"ChineseSimplified", "完成"}, {"ChineseTraditional", "完成"}, {"Chinese", "完成"},
                          {"English", "Done"}, {"Japanese", "Done"}};
    tessel_test::TempDir dir;
    std::unique_ptr<device::Device> phone;
    for (const Case& c : cases) {
        device::DeviceProfile profile;
        profile.SystemLanguage = c.SystemLanguage;
        tessel_test::InstallPhone(phone, engine, profile, dir.Path() / c.SystemLanguage);
        BuiltInBrowser browser(nullptr, nullptr, true);
        EXPECT_EQ(browser.builtInBrowser->GetShownToolbarButtonText(), c.Label) << c.SystemLanguage;
        // The close needs a step to take effect. Without both lines the next case's browser would
        // join this one's host object, as browsers that are open together do.
        browser.CloseBrowser();
        engine.Step();
    }
    // The phone is a local of this test, so the current device is cleared before the phone is
    // destroyed.
    device::Device::SetCurrent(nullptr);
}

TEST_F(BuiltInBrowserTest, PageScriptsAnswerAndAddedScriptsReportTheirCode) {
    int finished = 0;
    BuiltInBrowser browser(nullptr, [&] { ++finished; }, false);
    ShowAndWait(browser, Page("/pages/hello"), finished);

    std::optional<web::JavaScriptResult> result;
    // The answer comes back through the callback in a later step, so the result is an optional
    // that stays empty until then.
    browser.CallJsMethod("pageAnswer('tessel')", [&](const web::JavaScriptResult& _r) { result = _r; });
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return result.has_value(); }, 10.0));
    EXPECT_EQ(result->ResultCode, "0");
    EXPECT_EQ(result->Data, "answer:tessel");

    // No callback is passed here, so the outcome is looked for in the log, as an Info entry
    // holding the code "0".
    browser.AddJsMethod("window.added = 7;");
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return log.Contains(engine::LogLevel::Info, "0"); }, 10.0));
    browser.CallJsMethod("window.added");  // no callback: the result goes nowhere
    engine.StepFrames(3);
}

TEST_F(BuiltInBrowserTest, AScreenshotOfThePageShowsItsContent) {
    int finished = 0;
    BuiltInBrowser browser(nullptr, [&] { ++finished; }, false);
    ShowAndWait(browser, Page("/pages/hello"), finished);
    engine.StepSeconds(0.4);  // the show's fade is over
    std::optional<web::WebViewSnapshot> shot;
    // Kept apart from shot because the callback may deliver an empty optional. The wait then ends
    // at once and the next ASSERT reports the missing picture, instead of a timeout.
    bool answered = false;
    browser.builtInBrowser->Snapshot([&](std::optional<web::WebViewSnapshot> _s) {
        shot = std::move(_s);
        answered = true;
    });
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return answered; }, 10.0));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->Width, render::Screen::Width());
    // The heading's white text on the page's blue: both colours appear in the top band.
    size_t blue = 0, white = 0;
    // Only the top 120 rows are searched, or fewer when the picture is shorter, which keeps the
    // index inside the buffer.
    for (int y = 0; y < std::min(120, shot->Height); ++y)
        for (int x = 0; x < shot->Width; ++x) {
            // Four bytes per pixel, row after row: with a width of 100, pixel (2, 1) starts at
            // byte (100 + 2) * 4 = 408.
            const uint8_t* p = &shot->Rgba[(size_t(y) * size_t(shot->Width) + size_t(x)) * 4];
            // The background is one flat colour and is matched exactly. White is matched by a
            // threshold, since smoothed glyph edges blend into the blue. The counts checked below
            // are lower bounds, so small changes in font rendering do not matter.
            blue += p[0] == 0x1e && p[1] == 0x90 && p[2] == 0xff;
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
        }
    EXPECT_GT(blue, 1000u);
    EXPECT_GT(white, 50u);
}

TEST_F(BuiltInBrowserTest, ShowSlidesInOverItsTimeAndHideClosesWhenItsFadeEnds) {
    BuiltInBrowser browser(nullptr, nullptr, false);
    browser.Show(Page("/pages/hello"));
    // Show places the view just past the right edge at once, before any step, and the slide then
    // brings X from the screen's width down to 0.
    EXPECT_EQ(browser.builtInBrowser->GetDisplayedFrame().X, render::Screen::Width());
    engine.StepSeconds(0.36);
    EXPECT_EQ(browser.builtInBrowser->GetDisplayedFrame().X, 0);
    EXPECT_FLOAT_EQ(browser.builtInBrowser->GetAlpha(), 1.0f);

    browser.Hide();
    // The two steps bracket the end of the fade: at 0.3 seconds the view is more than half faded
    // but still exists, and at 0.45 seconds it has been destroyed.
    engine.StepSeconds(0.3);
    EXPECT_TRUE(browser.builtInBrowserGameObject);
    EXPECT_LT(browser.builtInBrowser->GetAlpha(), 0.5f);
    engine.StepSeconds(0.15);
    EXPECT_FALSE(browser.builtInBrowserGameObject);
}

TEST_F(BuiltInBrowserTest, TheViewsCloseRequestClosesAndDisposeRemovesObservers) {
    int observed = 0;
    BuiltInBrowser browser([&](BuiltInBrowser&, const web::WebViewMessage&) { ++observed; }, nullptr, false);
    browser.Dispose();
    // Hands the message straight to the handler, with no page involved. Before Dispose this
    // message would have closed the browser.
    browser.BuiltInBrowserOnMessageReceived(*browser.builtInBrowser, *web::WebViewMessage::Parse("operate://back"));
    EXPECT_EQ(observed, 0);
    engine.Step();
    EXPECT_TRUE(browser.builtInBrowser);  // OperatorEvent went with the other observers

    // The view's own close request still works after Dispose, so it does not depend on the message
    // observers that were removed.
    browser.builtInBrowser->RequestClose();
    engine.Step();
    EXPECT_FALSE(browser.builtInBrowserGameObject);
}

} // namespace
