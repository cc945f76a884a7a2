// The script API's web: URLs opened by the system or in the built-in browser, web requests
// with callbacks, and the script's WebSocket (WebSocketApiForTessel).
#include <memory>
#include <string>
#include <vector>

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/net/WebRequest.h"
#include "scripting/ApiMarshal.h"
#include "platform/script/ScriptDomain.h"
#include "scripting/AddGetComponent.h"
#include "scripting/ScriptCallback.h"
#include "scripting/TesselWebApi.h"
#include "services/BuiltInBrowser.h"
#include "services/WebSocketApiForTessel.h"

namespace TesselModule::Runtime::Cores::API {
namespace {

using detail::Guarded;
using detail::NewString;
using detail::ToString;
using detail::ToStrings;

void OpenUrl(MonoString* _url) {
    Guarded([&] {
        device::Device* phone = device::Device::Current();
        if (!phone) throw engine::PreconditionError("Tessel.OpenUrl needs a current device");
        phone->OpenURL(ToString(_url));
    });
}

// A browser's handlers live as long as the browser object: the page's "operate://back" must
// still close it. Kept until its host object is gone.
std::vector<std::unique_ptr<Common::BuiltInBrowser>>& OpenBrowsers() {
    // Created at the first call and shared by all later ones, so the browsers outlive the script
    // call that opened them.
    static std::vector<std::unique_ptr<Common::BuiltInBrowser>> browsers;
    return browsers;
}

// Without toolbar; its messages and its page-finished notice are not the script's business.
void BuiltInOpenUrl(MonoString* _url) {
    Guarded([&] {
        auto& browsers = OpenBrowsers();
        // The list is pruned only here, so a closed browser's object stays until the next open.
        // Open A, close it, open B: A is erased during B's call and the list then holds B alone.
        std::erase_if(browsers, [](const auto& _browser) { return !_browser->builtInBrowserGameObject; });
        auto browser = std::make_unique<Common::BuiltInBrowser>(nullptr, nullptr, false);
        // Shown before it is stored: if Show throws, the unique_ptr destroys the browser and the
        // list gains no entry.
        browser->Show(ToString(_url));
        browsers.push_back(std::move(browser));
    });
}

// The domain whose script gave the socket's current callbacks.
std::weak_ptr<script::ScriptDomain>& SocketCallbacksDomain() {
    // Weak, so this record does not itself keep the domain loaded. Empty until the first
    // CreateSocket and again after a release.
    static std::weak_ptr<script::ScriptDomain> domain;
    return domain;
}

void CreateSocket(MonoString* _url, MonoObject* _onBinaryReceived, MonoObject* _onError, MonoObject* _onMessageReceived,
                  MonoObject* _onOpen, MonoObject* _onClosed) {
    Guarded([&] {
        // Each call overwrites the record, so ReleaseSocketCallbacks matches only the domain that
        // called last.
        SocketCallbacksDomain() = Common::AddGetComponent::CallingDomain();
        // The five wrappers are made now, during the script's call, while the managed arguments
        // for them are built later, inside each lambda, when its event arrives.
        Common::WebSocketApiForTessel::CreateSocket(
            ToString(_url),
            [callback = ScriptCallback::Of(_onBinaryReceived)](const std::vector<uint8_t>& _bytes) {
                callback->Invoke({detail::NewBytes(_bytes)});
            },
            [callback = ScriptCallback::Of(_onError)](const std::string& _reason) { callback->Invoke({NewString(_reason)}); },
            [callback = ScriptCallback::Of(_onMessageReceived)](const std::string& _text) { callback->Invoke({NewString(_text)}); },
            [callback = ScriptCallback::Of(_onOpen)] { callback->Invoke(); },
            [callback = ScriptCallback::Of(_onClosed)] { callback->Invoke(); });
    });
}

void SendDataBySocket(MonoArray* _data) {
    Guarded([&] { Common::WebSocketApiForTessel::SendDataBySocket(detail::ToBytes(_data)); });
}

void CloseSocket() {
    Guarded([] { Common::WebSocketApiForTessel::CloseWebSocket(); });
}

// Joins two parallel arrays by index, keeping order and duplicates. Names {a, b} with values {1,
// 2} give a:1, b:2; with values {1} the call throws before any pair is made, so no name is sent
// with another's value.
std::vector<http::Header> Pairs(MonoArray* _names, MonoArray* _values) {
    std::vector<std::string> names = ToStrings(_names), values = ToStrings(_values);
    if (names.size() != values.size()) throw engine::PreconditionError("Tessel.WebRequest: names and values differ in number");
    std::vector<http::Header> pairs;
    for (size_t i = 0; i < names.size(); ++i) pairs.push_back({std::move(names[i]), std::move(values[i])});
    return pairs;
}

// Only "POST" exactly posts the form; any other method (also "post") is a GET of _rest.
void WebRequest(MonoString* _rest, MonoString* _method, MonoArray* _headerNames, MonoArray* _headerValues,
                MonoArray* _fieldNames, MonoArray* _fieldValues, MonoObject* _succeeded, MonoObject* _failed) {
    Guarded([&] {
        std::string url = ToString(_rest);
        std::vector<http::Header> headers = Pairs(_headerNames, _headerValues);
        // Calls one of the two callbacks per result, chosen by the error text alone: an empty
        // Error means success and passes the body. It owns both wrappers, because the result
        // arrives after the script's call has returned.
        auto done = [succeeded = ScriptCallback::Of(_succeeded), failed = ScriptCallback::Of(_failed)](const http::WebResult& _result) {
            if (_result.Error.empty()) {
                succeeded->Invoke({NewString(_result.Body)});
                return;
            }
            engine::Log::Info(_result.Error);
            failed->Invoke({NewString(_result.Error)});
        };
        // Header arrays are paired for either method, but the field arrays are read only on the
        // POST branch, so a GET ignores them even when their lengths differ. Only one branch runs,
        // so url, headers and done are each moved once.
        if (ToString(_method) == "POST")
            http::WebRequest::Post(std::move(url), Pairs(_fieldNames, _fieldValues), std::move(done), std::move(headers));
        else
            http::WebRequest::Get(std::move(url), std::move(headers), std::move(done));
    });
}

} // namespace

// Compares domains by address. An empty or expired record locks to null, which equals no domain,
// so the call then returns without touching the socket's callbacks. Clearing the record makes a
// second call for the same domain do nothing until that domain's script creates a socket again.
void ReleaseSocketCallbacks(const script::ScriptDomain& _domain) {
    if (SocketCallbacksDomain().lock().get() != &_domain) return;
    SocketCallbacksDomain().reset();
    Common::WebSocketApiForTessel::RemoveCallbacks();
}

TESSEL_API_CALL(OpenUrl);
TESSEL_API_CALL(WebRequest);
TESSEL_API_CALL(BuiltInOpenUrl);
TESSEL_API_CALL(CreateSocket);
TESSEL_API_CALL(SendDataBySocket);
TESSEL_API_CALL(CloseSocket);

} // namespace TesselModule::Runtime::Cores::API
