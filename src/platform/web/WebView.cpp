/*
 * Keeps the state of a web page view (address, frame, visibility, toolbar, intercepted schemes)
 * and passes it to a native view that does the browsing. The native view's signals come back
 * through the listener and are raised as the component's events. When there is no native view,
 * setters still update the state, while script and snapshot requests are answered at once with a
 * failure. Show and Hide both run through Animate, which changes alpha and slide and hands them on
 * in ApplyVisibility.
 */
#include "platform/web/WebView.h"

#include <algorithm>
#include <atomic>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Ref.h"
#include "platform/settings/Settings.h"
#include "platform/tween/Tweens.h"
#include "platform/web/detail/NativeWebView.h"

namespace web {

namespace {
bool javaScriptEnabled = true;
// Raw pointers, kept valid by the constructor adding each view and the destructor removing it.
std::vector<WebView*> liveViews;  // main thread; for SetJavaScriptEnabled

std::string LowerCase(std::string _text) {
    for (char& c : _text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return _text;
}
} // namespace

namespace detail {

// The native side's signals, turned into the component's events.
class WebViewListener final : public NativeWebView::Listener {
public:
    explicit WebViewListener(WebView& _view) : view(_view) {}

    void OnNativePageStarted(const std::string& _url) override { view.OnPageStarted.Raise(view, _url); }
    void OnNativePageFinished(int _statusCode, const std::string& _url) override {
        view.url = _url;
        view.OnPageFinished.Raise(view, _statusCode, _url);
    }
    void OnNativePageFailed(int _errorCode, const std::string& _message) override {
        view.OnPageErrorReceived.Raise(view, _errorCode, _message);
    }
    void OnNativeSchemeNavigation(const std::string& _url) override {
        // Addresses that do not parse as a message are dropped without an event.
        if (auto message = WebViewMessage::Parse(_url)) view.OnMessageReceived.Raise(view, *message);
    }
    void OnNativeCloseRequested() override { view.RequestClose(); }

private:
    WebView& view;
};

} // namespace detail

WebView::WebView() : listener(std::make_unique<detail::WebViewListener>(*this)) {
    engine::RequireMainThread("web::WebView");
    native = detail::NativeWebView::Create(*listener);
    if (native) {
        native->SetJavaScriptEnabled(javaScriptEnabled);
        native->SetExtraCaCertificates(settings::Settings::Current().GetList("ExtraCaCertificates"));
    }
    liveViews.push_back(this);
}

WebView::~WebView() {
    // The animation's callbacks hold a bare this, so it has to stop before the members go.
    animation.Kill();
    liveViews.erase(std::remove(liveViews.begin(), liveViews.end(), this), liveViews.end());
}

void WebView::SetJavaScriptEnabled(bool _enabled) {
    engine::RequireMainThread("web::WebView::SetJavaScriptEnabled");
    javaScriptEnabled = _enabled;
    for (WebView* view : liveViews)
        if (view->native) view->native->SetJavaScriptEnabled(_enabled);
}

bool WebView::IsJavaScriptEnabled() { return javaScriptEnabled; }

void WebView::ReportNoDisplayOnce() {
    if (native || noDisplayReported) return;
    noDisplayReported = true;
    engine::Log::Warning("Web view: no display, the browser cannot start; the page is not shown");
}

void WebView::SetFrame(const WebViewFrame& _frame) {
    // frame stays the resting place; the slide is added only to what the native view gets, so a
    // new frame set in mid-slide does not break the motion.
    frame = _frame;
    if (native) native->SetFrame(GetDisplayedFrame());
}

// slide is the share of the view's own size by which it is pushed out: with Right, a width of 800
// and slide 0.25, X grows by 200.
WebViewFrame WebView::GetDisplayedFrame() const {
    WebViewFrame shown = frame;
    const auto offset = [this](int _extent) { return int(float(_extent) * slide); };
    switch (slideEdge) {
        case WebViewEdge::Right: shown.X += offset(frame.Width); break;
        case WebViewEdge::Left: shown.X -= offset(frame.Width); break;
        case WebViewEdge::Top: shown.Y -= offset(frame.Height); break;
        case WebViewEdge::Bottom: shown.Y += offset(frame.Height); break;
        case WebViewEdge::None: break;
    }
    return shown;
}

void WebView::Load(const std::string& _url) {
    engine::RequireMainThread("web::WebView::Load");
    // Kept even without a native view, so GetUrl still gives the address asked for.
    url = _url;
    ReportNoDisplayOnce();
    if (native) native->Load(_url);
}

void WebView::Reload() {
    if (native) native->Reload();
}

std::string WebView::GetUrl() const {
    if (native) {
        std::string current = native->Url();
        if (!current.empty()) return current;
    }
    return url;
}

void WebView::Show(bool _fade, WebViewEdge _edge, double _duration, std::function<void()> _finished) {
    Animate(true, _fade, _edge, _duration, std::move(_finished));
}

void WebView::Hide(bool _fade, WebViewEdge _edge, double _duration, std::function<void()> _finished) {
    Animate(false, _fade, _edge, _duration, std::move(_finished));
}

void WebView::Animate(bool _show, bool _fade, WebViewEdge _edge, double _duration, std::function<void()> _finished) {
    engine::RequireMainThread(_show ? "web::WebView::Show" : "web::WebView::Hide");
    animation.Kill();
    // Only a show sets this now: a hide leaves the view visible until its animation ends.
    if (_show) showing = true;
    slideEdge = _edge;
    // With nothing to animate the end state is set at once, so _finished runs before this call
    // returns.
    if ((!_fade && _edge == WebViewEdge::None) || _duration <= 0.0) {
        alpha = 1.0f;
        slide = 0.0f;
        showing = _show;
        ApplyVisibility();
        // Called last, with the state settled, so that it may start another Show or Hide.
        if (_finished) _finished();
        return;
    }
    // One progress value drives both: p = 0 is where the animation starts.
    auto progress = std::make_shared<float>(0.0f);
    auto apply = [this, _show, _fade, _edge](float _p) {
        // A hide runs the same path backwards: at p = 0.25 in is 0.75, so a fade has alpha 0.75
        // and a slide is a quarter of the way out.
        const float in = _show ? _p : 1.0f - _p;  // 1: fully shown
        alpha = _fade ? in : 1.0f;
        slide = _edge == WebViewEdge::None ? 0.0f : 1.0f - in;
        ApplyVisibility();
    };
    // Sets the starting look before the first step, or a view being shown could appear in its
    // final place for a moment.
    apply(0.0f);
    animation = tween::To(
                    engine::Ref<engine::Object>(this), [progress] { return *progress; },
                    [progress, apply](float _p) {
                        *progress = _p;
                        apply(_p);
                    },
                    1.0f, _duration)
                    .SetEase(tween::Ease::Linear)
                    .OnComplete([this, _show, finished = std::move(_finished)] {
                        showing = _show;
                        // A hide also returns to full alpha and no slide, since showing alone now
                        // keeps it out of sight.
                        alpha = 1.0f;
                        slide = 0.0f;
                        ApplyVisibility();
                        if (finished) finished();
                    });
}

void WebView::ApplyVisibility() {
    if (!native) return;
    native->SetFrame(GetDisplayedFrame());  // a slide moves a hosted view
    native->SetVisible(showing);
    native->SetOpacity(alpha);
}

std::string WebView::NextIdentifier() {
    // Shared by all views, so identifiers are unique in the process: js-1, js-2 and so on.
    static std::atomic<uint64_t> next{1};
    return "js-" + std::to_string(next++);
}

// The newline keeps a script that ends in a line comment from swallowing the suffix, and the
// semicolon ends an unclosed last statement.
void WebView::AddJavaScript(const std::string& _script, std::function<void(const JavaScriptResult&)> _done) {
    engine::RequireMainThread("web::WebView::AddJavaScript");
    // Wrapped so that the page's value of the script text is not reported back.
    RunScript(_script + "\n;undefined", false, std::move(_done));
}

void WebView::EvaluateJavaScript(const std::string& _script, std::function<void(const JavaScriptResult&)> _done) {
    engine::RequireMainThread("web::WebView::EvaluateJavaScript");
    RunScript(_script, true, std::move(_done));
}

void WebView::RunScript(const std::string& _script, bool _keepValue, std::function<void(const JavaScriptResult&)> _done) {
    std::string id = NextIdentifier();
    if (!native) {
        if (_done) _done({id, "-1", "no web view"});
        return;
    }
    // Captures no this, so a reply does not depend on the view still being there.
    native->Evaluate(_script, [id, _keepValue, done = std::move(_done)](bool _ok, std::string _data, int _code) {
        if (!done) return;
        if (!_ok) done({id, std::to_string(_code), std::move(_data)});
        else done({id, "0", _keepValue ? std::move(_data) : std::string()});
    });
}

void WebView::AddUrlScheme(const std::string& _scheme) {
    // Schemes are case-insensitive in URLs, so MyApp and myapp count as one.
    const std::string scheme = LowerCase(_scheme);
    if (scheme.empty() || std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) return;
    schemes.push_back(scheme);
    if (native) native->SetInterceptedSchemes(schemes);
}

void WebView::RemoveUrlScheme(const std::string& _scheme) {
    schemes.erase(std::remove(schemes.begin(), schemes.end(), LowerCase(_scheme)), schemes.end());
    if (native) native->SetInterceptedSchemes(schemes);
}

void WebView::SetToolbarDoneButtonText(std::string _text) {
    doneText = std::move(_text);
    if (native) native->SetToolbar(toolbarShowing, toolbarOnTop, doneText);
}

void WebView::SetShowToolbar(bool _show, bool, bool _onTop) {
    // The offscreen and overlay toolbars appear at once; there is nothing to animate.
    toolbarShowing = _show;
    toolbarOnTop = _onTop;
    if (native) native->SetToolbar(toolbarShowing, toolbarOnTop, doneText);
}

std::optional<std::string> WebView::GetShownToolbarButtonText() const {
    if (!native) return std::nullopt;
    return native->ShownToolbarText();
}

void WebView::Snapshot(std::function<void(std::optional<WebViewSnapshot>)> _done) {
    engine::RequireMainThread("web::WebView::Snapshot");
    // A view still animating out counts as showing, so it can be captured until the hide
    // completes.
    if (!native || !showing) {
        if (_done) _done(std::nullopt);
        return;
    }
    native->Snapshot(std::move(_done));
}

void WebView::RequestClose() {
    engine::Ref<WebView> self(this);  // a handler may destroy the view
    if (OnShouldClose && !OnShouldClose(*this)) return;
    // The handler may have destroyed the view and still returned true; Hide must not run on it
    // then.
    if (!self) return;
    Hide(false, WebViewEdge::None, 0.0);
}

} // namespace web
