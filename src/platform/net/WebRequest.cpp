/*
 * Builds requests, sends them and turns each ended one into a WebResult. Callback forms and task
 * forms share one path: a Prepare helper fills the request, Send installs a callback and starts
 * it, and ResultOf reads the request once it has ended. SendAsync is Send with a completion that
 * feeds a task, so both forms report an outcome alike. Nothing is kept here between calls; the
 * state lives in the request and the closures.
 */
#include "platform/net/WebRequest.h"

#include <utility>

#include "platform/engine/TaskSource.h"

namespace http {

namespace {

std::shared_ptr<Request> Prepare(Method _method, std::string _url, const std::vector<Header>& _headers) {
    auto request = Request::Create(_method, std::move(_url));
    for (const Header& header : _headers) request->AddHeader(header.Name, header.Value);
    return request;
}

std::shared_ptr<Request> PrepareForm(std::string _url, const std::vector<Header>& _fields, const std::vector<Header>& _headers) {
    auto request = Prepare(Method::Post, std::move(_url), _headers);
    for (const Header& field : _fields) request->AddField(field.Name, field.Value);
    return request;
}

} // namespace

// Ok() looks only at Error, so each unsuccessful path has to leave text there. A 404 with an empty
// Protocol and the reason "Not Found" gives "HTTP/1.1 404 Not Found", and its headers and body are
// copied as well.
WebResult WebRequest::ResultOf(const Request& _request) {
    WebResult result;
    result.FinalState = _request.GetState();
    if (const Response* response = _request.GetResponse()) {
        result.StatusCode = response->StatusCode;
        result.Headers = response->Headers;
        result.Body = response->Body;
        result.FromCache = response->FromCache;
        if (response->StatusCode < 200 || response->StatusCode >= 300) {
            std::string protocol = response->Protocol.empty() ? "HTTP/1.1" : response->Protocol;
            result.Error = protocol + " " + std::to_string(response->StatusCode);
            if (!response->Reason.empty()) result.Error += " " + response->Reason;
        }
    } else {
        result.Error = _request.GetFailureText();
        // The state's name stands in when there is no failure text, so that a request without a
        // reply does not pass for a success.
        if (result.Error.empty()) result.Error = std::string(ToString(result.FinalState));
    }
    return result;
}

std::shared_ptr<Request> WebRequest::Send(std::shared_ptr<Request> _request, Completion _done) {
    // The callback has to be in place before the request starts. An empty completion is allowed.
    _request->SetCallback([done = std::move(_done)](Request& _ended, const Response*) {
        if (done) done(ResultOf(_ended));
    });
    _request->Send();
    return _request;
}

engine::Task<WebResult> WebRequest::SendAsync(std::shared_ptr<Request> _request) {
    engine::TaskSource<WebResult> source;
    engine::Task<WebResult> task = source.GetTask();
    // Completion is a std::function and needs a copyable closure, so the source is captured by
    // copy; the task was taken from it beforehand.
    Send(std::move(_request), [source](const WebResult& _result) mutable { source.TrySetResult(_result); });
    return task;
}

std::shared_ptr<Request> WebRequest::Get(std::string _url, std::vector<Header> _headers, Completion _done) {
    return Send(Prepare(Method::Get, std::move(_url), _headers), std::move(_done));
}

std::shared_ptr<Request> WebRequest::Post(std::string _url, std::vector<Header> _fields, Completion _done,
                                          std::vector<Header> _headers) {
    return Send(PrepareForm(std::move(_url), _fields, _headers), std::move(_done));
}

std::shared_ptr<Request> WebRequest::GetTexture(std::string _url, Completion _done) {
    return Send(Prepare(Method::Get, std::move(_url), {{"Accept", "image/*"}}), std::move(_done));
}

engine::Task<WebResult> WebRequest::GetAsync(std::string _url, std::vector<Header> _headers) {
    return SendAsync(Prepare(Method::Get, std::move(_url), _headers));
}

engine::Task<WebResult> WebRequest::PostAsync(std::string _url, std::vector<Header> _fields, std::vector<Header> _headers) {
    return SendAsync(PrepareForm(std::move(_url), _fields, _headers));
}

engine::Task<WebResult> WebRequest::GetTextureAsync(std::string _url) {
    return SendAsync(Prepare(Method::Get, std::move(_url), {{"Accept", "image/*"}}));
}

} // namespace http
