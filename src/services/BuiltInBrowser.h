#pragma once
// BuiltInBrowser: a web page full screen inside the app, on the embedded web view
// (web::WebView) of the shared host object "Built-In Browser". The page talks back through
// the URL schemes "tessel" and "operate" (registered once a page finished loading); a
// navigation to "operate://back" closes the browser. Observers of OnMessageReceived see
// every message before the built-in observer (OperatorEvent) acts on it.
// Lifetime: closing (Hide's end, OperatorEvent, the view's close request, CloseBrowser)
// destroys the host object at the end of the frame — every browser's view on it goes with
// it — and the browser cannot be shown again. The browser object itself belongs to its
// caller; destroying it stops its handlers (the view stays until the host goes).
// Threading: main thread only; the view's events arrive on the main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/web/WebView.h"

namespace TesselModule::Runtime::Cores::Common {

class BuiltInBrowser {
public:
    using MessageCallback = std::function<void(BuiltInBrowser&, const web::WebViewMessage&)>;
    static constexpr const char* BrowserName = "Built-In Browser";

    BuiltInBrowser(MessageCallback _onMessageReceived, std::function<void()> _onPageFinished, bool _showToolbar);
    ~BuiltInBrowser();
    BuiltInBrowser(const BuiltInBrowser&) = delete;
    BuiltInBrowser& operator=(const BuiltInBrowser&) = delete;

    void Show(const std::string& _url);
    void ReShow();
    void Hide();
    void AddJsMethod(const std::string& _jsMethodString);
    void CallJsMethod(const std::string& _jsMethodString, std::function<void(const web::JavaScriptResult&)> _callback = {});
    void AddUrlScheme(const std::string& _scheme);
    void CloseBrowser();
    void OperatorEvent(BuiltInBrowser& _browser, const web::WebViewMessage& _message);
    void BuiltInBrowserOnMessageReceived(web::WebView& _view, const web::WebViewMessage& _message);
    void Dispose();

    engine::Event<BuiltInBrowser&, const web::WebViewMessage&> OnMessageReceived;

    engine::Ref<web::WebView> builtInBrowser;
    engine::Ref<engine::SceneObject> builtInBrowserGameObject;

private:
    void OnPageStarted(web::WebView& _view, const std::string& _url);
    void OnPageFinished(web::WebView& _view, int _statusCode, const std::string& _url);

    std::function<void()> onPageFinished;
    std::shared_ptr<int> life = std::make_shared<int>(0);  // watched by delayed callbacks
};

} // namespace TesselModule::Runtime::Cores::Common
