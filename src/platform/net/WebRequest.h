#pragma once
// http::WebRequest: the engine's plain web requests on top of http::Client — GET with
// headers, form POST, texture download — reported as a WebResult through a completion
// callback or an awaitable engine::Task. A result has an error text unless the request
// finished with a 2xx status: "HTTP/1.1 404 Not Found" for other statuses (a 304 too),
// curl's message for transport failures and timeouts, "Request aborted" after an abort.
// Threading: main thread; completions run on the main thread (see HttpClient.h). The
// callback forms return the request so that callers can abort it; the task forms fail with
// engine::AbandonedTaskError only when the engine shuts down before the request ended.
// No overall timeout is set (callers that want one prepare a Request and use Send/SendAsync).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Task.h"
#include "platform/net/HttpRequest.h"

namespace http {

struct WebResult {
    State FinalState = State::Initial;
    std::string Error;            // empty on success
    int StatusCode = 0;           // 0 when no reply arrived
    std::vector<Header> Headers;
    std::string Body;             // text, or the bytes of a texture
    bool FromCache = false;
    bool Ok() const { return Error.empty(); }
};

class WebRequest {
public:
    using Completion = std::function<void(const WebResult& _result)>;

    static std::shared_ptr<Request> Get(std::string _url, std::vector<Header> _headers, Completion _done);
    static std::shared_ptr<Request> Post(std::string _url, std::vector<Header> _fields, Completion _done,
                                         std::vector<Header> _headers = {});
    // The image's encoded bytes in Body; render::DecodeTexture (render/TextureDecode.h) makes the texture.
    static std::shared_ptr<Request> GetTexture(std::string _url, Completion _done);

    static engine::Task<WebResult> GetAsync(std::string _url, std::vector<Header> _headers = {});
    static engine::Task<WebResult> PostAsync(std::string _url, std::vector<Header> _fields,
                                             std::vector<Header> _headers = {});
    static engine::Task<WebResult> GetTextureAsync(std::string _url);

    // Sends a prepared request (its callback is replaced).
    static std::shared_ptr<Request> Send(std::shared_ptr<Request> _request, Completion _done);
    static engine::Task<WebResult> SendAsync(std::shared_ptr<Request> _request);

    // The result of an ended request.
    static WebResult ResultOf(const Request& _request);
};

} // namespace http
