#pragma once
// The GTK side of one web view: a WebKitWebView (with an optional toolbar) in an offscreen
// top-level window, or placed in the ViewHost installed when it was created. No GTK type leaves this file's .cpp. Create() gives null when GTK has no
// display. Signals reach the Listener during the GTK pump, on the main thread; asynchronous
// replies (scripts, snapshots) still pending when the view goes are dropped, never called.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebViewTypes.h"

namespace web::detail {

class NativeWebView {
public:
    struct Listener {
        virtual ~Listener() = default;
        virtual void OnNativePageStarted(const std::string& _url) = 0;
        virtual void OnNativePageFinished(int _statusCode, const std::string& _url) = 0;
        virtual void OnNativePageFailed(int _errorCode, const std::string& _message) = 0;
        virtual void OnNativeSchemeNavigation(const std::string& _url) = 0;
        virtual void OnNativeCloseRequested() = 0;
    };

    static std::unique_ptr<NativeWebView> Create(Listener& _listener);
    ~NativeWebView();
    NativeWebView(const NativeWebView&) = delete;
    NativeWebView& operator=(const NativeWebView&) = delete;

    void SetJavaScriptEnabled(bool _enabled);
    // Offscreen only the size counts; a host places the view at the frame.
    void SetFrame(const WebViewFrame& _frame);
    void SetVisible(bool _visible);
    void SetOpacity(float _alpha);
    void Load(const std::string& _url);
    void Reload();
    std::string Url() const;
    // Navigations to these (lower-case) schemes come back as OnNativeSchemeNavigation.
    void SetInterceptedSchemes(std::vector<std::string> _schemes);
    // _done(succeeded, data or error message, error code).
    void Evaluate(const std::string& _script, std::function<void(bool, std::string, int)> _done);
    void Snapshot(std::function<void(std::optional<WebViewSnapshot>)> _done);
    void SetToolbar(bool _visible, bool _onTop, const std::string& _doneText);
    // The done button's label while the toolbar is shown; nothing while it is hidden.
    std::optional<std::string> ShownToolbarText() const;
    // A certificate chain that verifies against one of these CA files (PEM) is trusted for
    // its host, as the HTTP client trusts them.
    void SetExtraCaCertificates(const std::vector<std::string>& _pemFiles);

    struct Impl;

private:
    explicit NativeWebView(std::unique_ptr<Impl> _impl);
    std::unique_ptr<Impl> impl;
};

} // namespace web::detail
