// The web view without a display (run with DISPLAY unset), and the message parser.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/engine/SceneObject.h"
#include "platform/gtk/MainContext.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewMessage.h"
#include "support/EngineFixture.h"

namespace {

using Fixture = tessel_test::EngineTest;

// The fixture's log collects what the view reports. Two loads are made so that a report per load
// would count as 2 and fail.
TEST_F(Fixture, WithoutADisplayTheViewIsInertAndSaysSoOnce) {
    auto* view = engine::SceneObject::Create("View")->AddComponent<web::WebView>();
    EXPECT_FALSE(gtk::MainContext::Current().IsAvailable());
    EXPECT_FALSE(view->IsAvailable());
    view->Load("https://127.0.0.1:1/a");
    view->Load("https://127.0.0.1:1/b");
    size_t reports = 0;
    for (const auto& entry : log.Entries())
        if (entry.Text == "Web view: no display, the browser cannot start; the page is not shown") ++reports;
    EXPECT_EQ(reports, 1u);

    std::optional<web::JavaScriptResult> result;
    view->EvaluateJavaScript("1", [&](const web::JavaScriptResult& _r) { result = _r; });
    // No frame is stepped between the call and this check, so the reply has to arrive before
    // EvaluateJavaScript returns. A caller waiting for an answer is then never left hanging.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->Succeeded());

    // The state callers rely on is kept all the same.
    view->Show(false, web::WebViewEdge::None, 0.0);
    EXPECT_TRUE(view->IsShowing());
    engine.StepFrames(3);
}

TEST(WebViewMessage, ParsesSchemePathAndArguments) {
    struct Case {
        const char* Url;
        const char* Scheme;
        const char* Path;
        std::map<std::string, std::string> Args;
    };
    // The rows fix the parsing rules: the scheme is lowered, names and values are percent-decoded,
    // a flag without "=" gets an empty value and the last of two equal names wins, so k becomes 2.
    // A broken escape such as %zz stays as written, "+" is not turned into a space, and a fragment
    // is dropped.
    const Case cases[] = {
        {"operate://back", "operate", "back", {}},
        {"Tessel://open/detail?id=3&name=a%20b", "tessel", "open/detail", {{"id", "3"}, {"name", "a b"}}},
        {"tessel://x?flag&k=1&k=2&=v&bad=%zz", "tessel", "x", {{"flag", ""}, {"k", "2"}, {"", "v"}, {"bad", "%zz"}}},
        {"tessel://p?q=a+b#frag", "tessel", "p", {{"q", "a+b"}}},
        {"operate:back", "operate", "back", {}},
    };
    for (const Case& c : cases) {
        auto message = web::WebViewMessage::Parse(c.Url);
        ASSERT_TRUE(message.has_value()) << c.Url;
        EXPECT_EQ(message->RawMessage, c.Url);
        EXPECT_EQ(message->Scheme, c.Scheme) << c.Url;
        EXPECT_EQ(message->Path, c.Path) << c.Url;
        EXPECT_EQ(message->Args, c.Args) << c.Url;
    }
    // Without a colon, with a leading digit or with nothing before the colon there is no scheme,
    // and Parse gives no message at all.
    for (const char* bad : {"", "no-scheme", "1abc://x", "://x"}) EXPECT_FALSE(web::WebViewMessage::Parse(bad)) << bad;
}

} // namespace
