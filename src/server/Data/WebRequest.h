#pragma once
// WebRequest: plain callback-style web requests over http::WebRequest. Each call sends one
// request and returns at once; on completion (main thread) successCallback gets the body
// text when the request reported no error text, else failedCallback gets the error text
// (as http::WebResult gives it: "HTTP/1.1 404 Not Found" for a non-2xx status, curl's
// message for a transport failure). Empty callbacks are skipped. No overall timeout. The
// HTTP client keeps the request alive while in flight; the engine's end drops it without
// a callback.
#include <functional>
#include <string>

#include "server/ClientRequest/IWebRequest.h"

namespace Kiln_UIFramework::Runtime::Common::Data {

class WebRequest {
public:
    using Callback = std::function<void(const std::string& _text)>;
    // Ordered name/value pairs (headers or form fields), sent in the order given.
    using Fields = Networking::Runtime::ClientRequest::FormBody;

    WebRequest() = delete;

    static void GetRequest(const std::string& _requestUrl, const Fields& _header, Callback _successCallback,
                           Callback _failedCallback);
    // An URL-encoded form POST, without extra headers.
    static void PostRequest(const std::string& _requestUrl, const Fields& _requestForm, Callback _successCallback,
                            Callback _failedCallback);
};

} // namespace Kiln_UIFramework::Runtime::Common::Data
