// The embedded web view on a real WebKitGTK under Xvfb, against tessel-server's test pages.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/settings/Settings.h"
#include "platform/gtk/MainContext.h"
#include "platform/web/WebView.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"
#include "tools/server/SharedServer.h"

namespace {

using tessel_server_test::ServerProcess;
using tessel_test::StepUntilInRealTime;

class WebViewTest : public tessel_test::EngineTest {
protected:
    // The server process is shared between tests, so starting it is not repeated for each one. The
    // settings that make this process trust its certificate are built from it and last as long as
    // the fixture.
    WebViewTest() : server(&tessel_server_test::SharedServer()), trusted(*server) {}

    void SetUp() override {
        ASSERT_TRUE(server->Started()) << server->Failure();
        ASSERT_TRUE(gtk::MainContext::Current().IsAvailable()) << "these tests need a display (xvfb-run)";
    }

    // Makes a view of 320 x 240 that is shown at once, without animation. The snapshot test relies
    // on that size. The view belongs to its scene object, and the caller only gets a reference.
    web::WebView& NewView() {
        auto* view = engine::SceneObject::Create("View")->AddComponent<web::WebView>();
        view->SetFrame({0, 0, 320, 240});
        view->Show(false, web::WebViewEdge::None, 0.0);
        return *view;
    }

    // Loads and waits for the page; its status code, or -1 when it never finished.
    int LoadAndWait(web::WebView& _view, const std::string& _path) {
        // No HTTP status is negative, so -1 can stand for "not finished yet" as well as for the
        // timeout.
        int status = -1;
        const auto handler = engine::Delegate<void(web::WebView&, int, const std::string&)>(
            [&status](web::WebView&, int _code, const std::string&) { status = _code; });
        _view.OnPageFinished.Add(handler);
        _view.Load(server->Url() + _path);
        StepUntilInRealTime(engine, [&] { return status != -1; }, 20.0);
        // The handler writes to a local variable by reference, so it must be gone before this
        // method returns; a later load on the same view would otherwise write to a dead stack
        // slot.
        _view.OnPageFinished.Remove(handler);
        return status;
    }

    // Must stay declared before trusted: members are initialised in this order, and trusted is
    // built from *server.
    ServerProcess* server;
    tessel_server_test::TrustingSettings trusted;
};

TEST_F(WebViewTest, FinishedPagesReportTheirStatusCode) {
    struct Case { const char* Path; int Status; };
    // An error page from the server still counts as a finished page; 404 arrives through
    // OnPageFinished just as 200 does. Each case has a fresh view, so no status carries over.
    for (const Case& c : {Case{"/pages/hello", 200}, Case{"/pages/missing", 404}}) {
        web::WebView& view = NewView();
        EXPECT_EQ(LoadAndWait(view, c.Path), c.Status) << c.Path;
    }
}

TEST_F(WebViewTest, NavigationToARegisteredSchemeBecomesAMessageAndIsNotFollowed) {
    web::WebView& view = NewView();
    view.AddUrlScheme("TESSEL");  // schemes compare in any case
    std::vector<web::WebViewMessage> messages;
    view.OnMessageReceived.Add(view, [&](web::WebView&, const web::WebViewMessage& _m) { messages.push_back(_m); });
    int errors = 0;
    view.OnPageErrorReceived.Add(view, [&](web::WebView&, int, const std::string&) { ++errors; });

    const std::string page = "/pages/navigate?to=tessel%3A%2F%2Fshare%2Fphoto%3Fname%3Da%2520b%26n%3D2";
    ASSERT_EQ(LoadAndWait(view, page), 200);
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return !messages.empty(); }, 10.0));

    EXPECT_EQ(messages[0].RawMessage, "tessel://share/photo?name=a%20b&n=2");
    EXPECT_EQ(messages[0].Scheme, "tessel");
    EXPECT_EQ(messages[0].Path, "share/photo");
    EXPECT_EQ(messages[0].Args, (std::map<std::string, std::string>{{"name", "a b"}, {"n", "2"}}));
    // Ten more frames leave room for a second message or a late error, which the checks below
    // would then count.
    engine.StepFrames(10);
    // The view stays on the page that navigated: the message replaces the navigation and is not
    // reported as a page error.
    EXPECT_EQ(view.GetUrl(), server->Url() + page);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WebViewTest, TheNavigatePageGoesOnlyToTheAppsSchemes) {
    web::WebView& view = NewView();
    // Here the target is an ordinary page of the same server, not an app scheme. The page itself
    // is expected to turn it down and write "refused" into its state element.
    const std::string page = "/pages/navigate?to=" + server->Url() + "/pages/hello";
    ASSERT_EQ(LoadAndWait(view, page), 200);
    // The condition is never true, so this simply runs for the full half second, giving a wrongly
    // followed navigation time to happen.
    StepUntilInRealTime(engine, [] { return false; }, 0.5);
    std::optional<web::JavaScriptResult> state;
    view.EvaluateJavaScript("document.getElementById('state').textContent", [&](const web::JavaScriptResult& _r) { state = _r; });
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return state.has_value(); }, 10.0));
    EXPECT_EQ(state->Data, "refused");
    EXPECT_EQ(view.GetUrl(), server->Url() + page);
}

TEST_F(WebViewTest, ScriptsAnswerWithTheirValueOrTheirError) {
    web::WebView& view = NewView();
    ASSERT_EQ(LoadAndWait(view, "/pages/hello"), 200);
    // Data is null in the row that must fail; there the test looks for the error's message in the
    // result instead of an exact text.
    struct Case { const char* Script; bool Succeeds; const char* Data; };
    // Strings come back bare, numbers as text, objects as compact JSON and undefined as an empty
    // string, which is still a success.
    for (const Case& c : {Case{"pageAnswer(42)", true, "answer:42"}, Case{"6 * 7", true, "42"},
                          Case{"({a: 1, b: [true]})", true, R"({"a":1,"b":[true]})"}, Case{"undefined", true, ""},
                          Case{"throw new Error('boom')", false, nullptr}}) {
        std::optional<web::JavaScriptResult> result;
        view.EvaluateJavaScript(c.Script, [&](const web::JavaScriptResult& _r) { result = _r; });
        // Waiting for each reply inside the loop matters: the callback writes to this round's
        // local result, which is gone in the next round.
        ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return result.has_value(); }, 10.0)) << c.Script;
        EXPECT_EQ(result->Succeeded(), c.Succeeds) << c.Script;
        EXPECT_FALSE(result->Identifier.empty());
        if (c.Data) EXPECT_EQ(result->Data, c.Data) << c.Script;
        else EXPECT_NE(result->Data.find("boom"), std::string::npos) << result->Data;
        if (!c.Succeeds) EXPECT_NE(result->ResultCode, "0");
    }
}

TEST_F(WebViewTest, AddedScriptDefinesWhatLaterScriptsUse) {
    web::WebView& view = NewView();
    ASSERT_EQ(LoadAndWait(view, "/pages/hello"), 200);
    std::optional<web::JavaScriptResult> added, called;
    // The script ends in the value 5 on purpose. AddJavaScript reports success with code "0" but
    // leaves Data empty, where EvaluateJavaScript would hand the value back.
    view.AddJavaScript("function twice(x) { return x * 2; } 5", [&](const web::JavaScriptResult& _r) { added = _r; });
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return added.has_value(); }, 10.0));
    EXPECT_EQ(added->ResultCode, "0");
    EXPECT_EQ(added->Data, "");
    // Only works if the function was defined in the page's global scope and outlived the call that
    // added it.
    view.EvaluateJavaScript("twice(21)", [&](const web::JavaScriptResult& _r) { called = _r; });
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return called.has_value(); }, 10.0));
    EXPECT_EQ(called->Data, "42");
}

TEST_F(WebViewTest, SnapshotShowsThePage) {
    web::WebView& view = NewView();
    ASSERT_EQ(LoadAndWait(view, "/pages/hello"), 200);
    std::optional<web::WebViewSnapshot> shot;
    // A flag of its own, because a failed snapshot also answers, with an empty optional. Waiting
    // on shot alone could not tell a failure from no answer.
    bool answered = false;
    view.Snapshot([&](std::optional<web::WebViewSnapshot> _s) {
        shot = std::move(_s);
        answered = true;
    });
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return answered; }, 10.0));
    ASSERT_TRUE(shot.has_value());
    // The size is asserted before indexing: the pixel below sits at byte (200 * 320 + 160) * 4 =
    // 256640, which lies inside the buffer only for a 320 x 240 picture.
    ASSERT_EQ(shot->Width, 320);
    ASSERT_EQ(shot->Height, 240);
    // The page's background (#1e90ff) below its heading.
    const uint8_t* p = &shot->Rgba[(size_t(200) * 320 + 160) * 4];
    EXPECT_NEAR(p[0], 0x1e, 2);
    EXPECT_NEAR(p[1], 0x90, 2);
    EXPECT_NEAR(p[2], 0xff, 2);
}

TEST_F(WebViewTest, AnUntrustedCertificateFailsThePage) {
    // A server of another CA: the certificate this process trusted for 127.0.0.1 is not its.
    ServerProcess other({"--seed", tessel_server_test::SampleSeed().string()});
    ASSERT_TRUE(other.Started()) << other.Failure();
    web::WebView& view = NewView();
    std::string error;
    bool finished = false;
    view.OnPageErrorReceived.Add(view, [&](web::WebView&, int, const std::string& _message) { error = _message; });
    view.OnPageFinished.Add(view, [&](web::WebView&, int, const std::string&) { finished = true; });
    view.Load(other.Url() + "/pages/hello");
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return !error.empty(); }, 20.0));
    // The error has already arrived; a few more frames show that no finished event follows it.
    engine.StepFrames(5);
    EXPECT_FALSE(finished);
}

TEST_F(WebViewTest, ShowSlidesAndFadesInOverItsDurationAndHideEndsHidden) {
    // Built by hand and not with NewView, which would already have shown the view and left nothing
    // to animate.
    auto* view = engine::SceneObject::Create("View")->AddComponent<web::WebView>();
    view->SetFrame({0, 0, 400, 300});
    bool shown = false;
    view->Show(true, web::WebViewEdge::Right, 0.4, [&] { shown = true; });
    EXPECT_TRUE(view->IsShowing());
    EXPECT_FLOAT_EQ(view->GetAlpha(), 0.0f);
    // The slide from the right starts one frame width away: X is 400 for a frame at 0 that is 400
    // wide. Half of the 0.4 s later it is near 200 with alpha near 0.5; the tolerances allow for
    // whole frames.
    EXPECT_EQ(view->GetDisplayedFrame().X, 400);
    engine.StepSeconds(0.2);
    EXPECT_NEAR(view->GetAlpha(), 0.5f, 0.1f);
    EXPECT_NEAR(view->GetDisplayedFrame().X, 200, 40);
    EXPECT_FALSE(shown);
    // Brings the total to 0.45 s, just past the duration, so the callback must have run and the
    // frame must be exactly the one that was set.
    engine.StepSeconds(0.25);
    EXPECT_TRUE(shown);
    EXPECT_EQ(view->GetDisplayedFrame(), (web::WebViewFrame{0, 0, 400, 300}));

    bool hidden = false;
    view->Hide(true, web::WebViewEdge::None, 0.4, [&] { hidden = true; });
    engine.StepSeconds(0.2);
    // A view still counts as showing while it fades out; it turns hidden only when the animation
    // ends.
    EXPECT_TRUE(view->IsShowing());
    engine.StepSeconds(0.25);
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(view->IsShowing());
}

TEST_F(WebViewTest, ACloseRequestHidesUnlessTheOwnerRefuses) {
    web::WebView& view = NewView();
    view.OnShouldClose = [](web::WebView&) { return false; };
    view.RequestClose();
    EXPECT_TRUE(view.IsShowing());
    // Without an OnShouldClose nobody can refuse, and the request hides the view.
    view.OnShouldClose = nullptr;
    view.RequestClose();
    EXPECT_FALSE(view.IsShowing());
}

TEST_F(WebViewTest, ADestroyedViewDropsItsPendingReplies) {
    web::WebView& view = NewView();
    ASSERT_EQ(LoadAndWait(view, "/pages/hello"), 200);
    bool called = false;
    view.EvaluateJavaScript("pageAnswer(1)", [&](const web::JavaScriptResult&) { called = true; });
    // The script was sent but no frame has run since, so its reply is still pending when the view
    // goes. The view reference is dangling from here on and must not be used.
    engine::DestroyImmediate(view.GetSceneObject());
    // Half a second of real time lets WebKit's answer arrive, if it is going to; the callback must
    // stay silent even then.
    StepUntilInRealTime(engine, [] { return false; }, 0.5);
    EXPECT_FALSE(called);
}

} // namespace
