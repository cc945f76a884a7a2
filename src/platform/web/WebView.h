#pragma once
// web::WebView: the embedded web view, a component on a scene object. It shows a page in a
// frame of screen pixels, runs scripts in it, hands navigations to its registered URL
// schemes back as messages instead of following them, and offers a toolbar with a done
// button. On WebKitGTK: in the desktop window the view overlays the app's frame; headless
// (Xvfb) it lives in an offscreen window, so Snapshot still sees the page.
//
// Contract:
//  - Main thread only. Every event is raised on the main thread, from the GTK pump
//    (gtk::MainContext) that runs in the engine frame; nothing arrives outside a frame.
//  - Without a display the view is inert: IsAvailable() is false, it says so in the log once
//    when a page is asked for, pages never start, scripts and snapshots answer failure. Its
//    state (frame, shown, alpha, schemes, toolbar) is kept all the same.
//  - Owned by its scene object: destroying the component or the object ends the page;
//    replies still pending then (scripts, snapshots) are dropped, never called.
//  - Show/Hide animate over scaled engine time (the tween library): a fade runs the alpha
//    0 → 1 (1 → 0), an edge slides the frame in from (out to) that screen edge. Without fade
//    and edge the change is immediate and the completion runs at once.
//  - A close request (the toolbar's done button, the page's window.close()) asks
//    OnShouldClose; when it answers true, or nobody set it, the view hides at once.
//  - Secure pages verify as the HTTP client does: the system store plus the settings'
//    ExtraCaCertificates.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/tween/TweenHandle.h"
#include "platform/web/WebViewMessage.h"
#include "platform/web/WebViewTypes.h"

namespace web {

namespace detail {
class NativeWebView;
class WebViewListener;
} // namespace detail

class WebView : public engine::Component {
public:
    WebView();
    ~WebView() override;

    // JavaScript for views created afterwards and for the live ones (on by default).
    static void SetJavaScriptEnabled(bool _enabled);
    static bool IsJavaScriptEnabled();

    bool IsAvailable() const { return native != nullptr; }

    void SetFrame(const WebViewFrame& _frame);
    const WebViewFrame& GetFrame() const { return frame; }

    void Load(const std::string& _url);
    void Reload();
    std::string GetUrl() const;

    void Show(bool _fade, WebViewEdge _edge, double _duration, std::function<void()> _finished = {});
    void Hide(bool _fade, WebViewEdge _edge, double _duration, std::function<void()> _finished = {});
    bool IsShowing() const { return showing; }
    float GetAlpha() const { return alpha; }
    // Where the frame is drawn now: the frame, offset while a slide runs.
    WebViewFrame GetDisplayedFrame() const;

    // Adds the script to the current page; _done gets its result code (Data stays "").
    void AddJavaScript(const std::string& _script, std::function<void(const JavaScriptResult&)> _done = {});
    // Runs the script in the current page; _done gets its value.
    void EvaluateJavaScript(const std::string& _script, std::function<void(const JavaScriptResult&)> _done = {});

    // Navigations to _scheme (any case) come back through OnMessageReceived from now on.
    void AddUrlScheme(const std::string& _scheme);
    void RemoveUrlScheme(const std::string& _scheme);
    const std::vector<std::string>& GetUrlSchemes() const { return schemes; }

    void SetToolbarDoneButtonText(std::string _text);
    const std::string& GetToolbarDoneButtonText() const { return doneText; }
    void SetShowToolbar(bool _show, bool _animated = false, bool _onTop = true);
    bool IsToolbarShowing() const { return toolbarShowing; }
    // The done button's label as the native toolbar shows it; nothing while the toolbar is
    // hidden or without a display.
    std::optional<std::string> GetShownToolbarButtonText() const;

    // The visible page as pixels; nothing when there is none (hidden, no display).
    void Snapshot(std::function<void(std::optional<WebViewSnapshot>)> _done);

    // What the done button and the page's window.close() do.
    void RequestClose();

    engine::Event<WebView&, const WebViewMessage&> OnMessageReceived;
    engine::Event<WebView&, const std::string&> OnPageStarted;               // url
    engine::Event<WebView&, int, const std::string&> OnPageFinished;         // status code, url
    engine::Event<WebView&, int, const std::string&> OnPageErrorReceived;    // error code, message
    std::function<bool(WebView&)> OnShouldClose;

private:
    friend class detail::WebViewListener;
    void Animate(bool _show, bool _fade, WebViewEdge _edge, double _duration, std::function<void()> _finished);
    void ApplyVisibility();
    void ReportNoDisplayOnce();
    void RunScript(const std::string& _script, bool _keepValue, std::function<void(const JavaScriptResult&)> _done);
    static std::string NextIdentifier();

    std::unique_ptr<detail::WebViewListener> listener;
    std::unique_ptr<detail::NativeWebView> native;
    WebViewFrame frame;
    std::string url;
    std::vector<std::string> schemes;
    std::string doneText = "Done";
    bool toolbarShowing = false;
    bool toolbarOnTop = true;
    bool showing = false;
    float alpha = 1.0f;
    float slide = 0.0f;  // 1: fully off-screen at slideEdge, 0: in place
    WebViewEdge slideEdge = WebViewEdge::None;
    tween::TweenHandle animation;
    bool noDisplayReported = false;
};

} // namespace web
