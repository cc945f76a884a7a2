/*
 * Drives a web view component that the constructor puts on a scene object found or created by
 * name. The methods fetch the view through its Ref and do nothing when it is gone. Page messages
 * travel from the view through BuiltInBrowserOnMessageReceived to the public event, where
 * OperatorEvent watches for the page's request to go back. The closing paths meet in CloseBrowser,
 * which destroys the host and not just the view.
 */
#include "services/BuiltInBrowser.h"

#include <array>
#include <string_view>

#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/render/Screen.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {

constexpr std::array<std::string_view, 3> ChineseSystems{"Chinese", "ChineseSimplified", "ChineseTraditional"};
constexpr double ShowSeconds = 0.35;
constexpr double HideSeconds = 0.4;

// Compares the whole language name, and without a device answers false, so the toolbar button then
// reads "Done".
bool SystemIsChinese() {
    const device::Device* phone = device::Device::Current();
    if (!phone) return false;
    for (std::string_view system : ChineseSystems)
        if (phone->SystemLanguage() == system) return true;
    return false;
}

} // namespace

BuiltInBrowser::BuiltInBrowser(MessageCallback _onMessageReceived, std::function<void()> _onPageFinished, bool _showToolbar)
    : onPageFinished(std::move(_onPageFinished)) {
    if (_onMessageReceived) OnMessageReceived.Add(std::move(_onMessageReceived));
    // Added after the caller's callback on purpose: in the other order the callback would see a
    // "back" message only once closing had begun.
    OnMessageReceived.Add(this, &BuiltInBrowser::OperatorEvent);

    web::WebView::SetJavaScriptEnabled(true);

    engine::SceneObject* host = engine::SceneObject::Find(BrowserName);
    if (!host) host = engine::SceneObject::Create(BrowserName);
    builtInBrowserGameObject = host;
    // A host found by name may already carry another browser's view; a further component is added
    // here instead of taking that one over.
    web::WebView* view = host->AddComponent<web::WebView>();
    builtInBrowser = view;

    view->SetFrame({0, 0, render::Screen::Width(), render::Screen::Height()});
    if (_showToolbar) {
        view->SetToolbarDoneButtonText(SystemIsChinese() ? "完成" : "Done");
        view->SetShowToolbar(true, false, true);
    }

    view->OnMessageReceived.Add(this, &BuiltInBrowser::BuiltInBrowserOnMessageReceived);
    view->OnPageStarted.Add(this, &BuiltInBrowser::OnPageStarted);
    view->OnPageFinished.Add(this, &BuiltInBrowser::OnPageFinished);
    // CloseBrowser destroys the host only at the end of the frame, so the view that called this
    // handler still exists when it gets the answer.
    view->OnShouldClose = [this](web::WebView&) {
        CloseBrowser();
        return true;
    };
}

// The view can outlive this object while its handlers hold a raw this, so whatever the constructor
// attached to the view must be detached here. CloseBrowser detaches the message handler alone. A
// handler added to the constructor needs its counterpart in this list.
BuiltInBrowser::~BuiltInBrowser() {
    if (web::WebView* view = builtInBrowser.Get()) {
        view->OnMessageReceived.Remove(this, &BuiltInBrowser::BuiltInBrowserOnMessageReceived);
        view->OnPageStarted.Remove(this, &BuiltInBrowser::OnPageStarted);
        view->OnPageFinished.Remove(this, &BuiltInBrowser::OnPageFinished);
        view->OnShouldClose = nullptr;
    }
}

void BuiltInBrowser::Show(const std::string& _url) {
    web::WebView* view = builtInBrowser.Get();
    if (!view) return;
    view->Load(_url);
    view->Show(true, web::WebViewEdge::Right, ShowSeconds);
}

// Reloads the page without calling the view's Show, so it does not bring up a view that was not
// shown.
void BuiltInBrowser::ReShow() {
    if (web::WebView* view = builtInBrowser.Get()) view->Reload();
}

void BuiltInBrowser::Hide() {
    web::WebView* view = builtInBrowser.Get();
    if (!view) return;
    // The hide can end after this browser was destroyed. The weak_ptr expires together with the
    // life member, and the late callback then leaves this untouched. Capturing the shared_ptr
    // itself would keep the token alive and make the check useless.
    view->Hide(true, web::WebViewEdge::None, HideSeconds, [this, alive = std::weak_ptr<int>(life)] {
        if (!alive.expired()) CloseBrowser();
    });
}

void BuiltInBrowser::AddJsMethod(const std::string& _jsMethodString) {
    web::WebView* view = builtInBrowser.Get();
    if (!view) return;
    view->AddJavaScript(_jsMethodString, [](const web::JavaScriptResult& _result) { engine::Log::Info(_result.ResultCode); });
}

void BuiltInBrowser::CallJsMethod(const std::string& _jsMethodString, std::function<void(const web::JavaScriptResult&)> _callback) {
    web::WebView* view = builtInBrowser.Get();
    if (!view) return;
    view->EvaluateJavaScript(_jsMethodString, std::move(_callback));
}

void BuiltInBrowser::AddUrlScheme(const std::string& _scheme) {
    if (web::WebView* view = builtInBrowser.Get()) view->AddUrlScheme(_scheme);
}

// The forwarder goes first, so later messages no longer reach the observers. The host may already
// be gone, for example because another browser sharing it was closed, hence both tests before
// Destroy.
void BuiltInBrowser::CloseBrowser() {
    if (web::WebView* view = builtInBrowser.Get())
        view->OnMessageReceived.Remove(this, &BuiltInBrowser::BuiltInBrowserOnMessageReceived);
    if (engine::SceneObject* host = builtInBrowserGameObject.Get(); host && !host->IsDestroyed()) engine::Destroy(host);
}

void BuiltInBrowser::OperatorEvent(BuiltInBrowser&, const web::WebViewMessage& _message) {
    if (_message.Scheme != "operate" || _message.Path != "back") return;
    // Unlike Hide, this passes no completion callback: the browser closes at once instead of
    // waiting for the view to finish hiding.
    if (web::WebView* view = builtInBrowser.Get()) view->Hide(false, web::WebViewEdge::None, HideSeconds);
    CloseBrowser();
}

void BuiltInBrowser::BuiltInBrowserOnMessageReceived(web::WebView&, const web::WebViewMessage& _message) {
    OnMessageReceived.Raise(*this, _message);
}

// Clears OperatorEvent along with the other observers, so a "back" message no longer closes the
// browser afterwards. The view itself stays open.
void BuiltInBrowser::Dispose() { OnMessageReceived.Clear(); }

void BuiltInBrowser::OnPageStarted(web::WebView&, const std::string&) { engine::Log::Info("On Page Started"); }

// Runs after each finished load, whatever its status code, so a reload calls the callback again
// too. The callback comes before the two schemes are registered; on the first load it cannot count
// on them yet.
void BuiltInBrowser::OnPageFinished(web::WebView& _view, int, const std::string&) {
    if (onPageFinished) onPageFinished();
    _view.AddUrlScheme("tessel");
    _view.AddUrlScheme("operate");
}

} // namespace TesselModule::Runtime::Cores::Common
