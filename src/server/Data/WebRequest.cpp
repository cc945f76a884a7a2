/*
 * Adapts simple GET and POST calls with two callbacks to the platform's HTTP helper. Both calls
 * convert their name and value pairs with ToHeaders and merge the two callbacks into one
 * completion, which runs at most one of them.
 */
#include "server/Data/WebRequest.h"

#include <utility>
#include <vector>

#include "platform/net/WebRequest.h"

namespace Kiln_UIFramework::Runtime::Common::Data {

namespace {

std::vector<http::Header> ToHeaders(const WebRequest::Fields& _fields)
{
    std::vector<http::Header> headers;
    headers.reserve(_fields.size());
    for (const auto& [name, value] : _fields) headers.push_back({name, value});
    return headers;
}

// The returned function owns both callbacks, so they outlive the call that started the request. An
// empty Error text alone decides success; no status code is looked at here. An empty callback is
// skipped.
http::WebRequest::Completion Completion(WebRequest::Callback _successCallback, WebRequest::Callback _failedCallback)
{
    return [success = std::move(_successCallback), failed = std::move(_failedCallback)](const http::WebResult& _result) {
        if (_result.Error.empty()) {
            if (success) success(_result.Body);
        } else if (failed) {
            failed(_result.Error);
        }
    };
}

} // namespace

void WebRequest::GetRequest(const std::string& _requestUrl, const Fields& _header, Callback _successCallback,
                            Callback _failedCallback)
{
    http::WebRequest::Get(_requestUrl, ToHeaders(_header), Completion(std::move(_successCallback), std::move(_failedCallback)));
}

void WebRequest::PostRequest(const std::string& _requestUrl, const Fields& _requestForm, Callback _successCallback,
                             Callback _failedCallback)
{
    // The form fields travel as the same name and value pairs that GetRequest uses for its
    // headers.
    http::WebRequest::Post(_requestUrl, ToHeaders(_requestForm),
                           Completion(std::move(_successCallback), std::move(_failedCallback)));
}

} // namespace Kiln_UIFramework::Runtime::Common::Data
