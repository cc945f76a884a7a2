// The script API's web: URLs opened by the system, and web requests with callbacks.
#include <string>
#include <vector>

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/net/WebRequest.h"
#include "scripting/ApiMarshal.h"
#include "scripting/ScriptCallback.h"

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
        auto done = [succeeded = ScriptCallback::Of(_succeeded), failed = ScriptCallback::Of(_failed)](const http::WebResult& _result) {
            if (_result.Error.empty()) {
                succeeded->Invoke({NewString(_result.Body)});
                return;
            }
            engine::Log::Info(_result.Error);
            failed->Invoke({NewString(_result.Error)});
        };
        if (ToString(_method) == "POST")
            http::WebRequest::Post(std::move(url), Pairs(_fieldNames, _fieldValues), std::move(done), std::move(headers));
        else
            http::WebRequest::Get(std::move(url), std::move(headers), std::move(done));
    });
}

} // namespace

TESSEL_API_CALL(OpenUrl);
TESSEL_API_CALL(WebRequest);

} // namespace TesselModule::Runtime::Cores::API
