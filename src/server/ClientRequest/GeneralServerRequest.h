#pragma once
// GeneralServerRequest: the generic runner of product API requests. SendRequest makes a new
// HTTP request for the URL given at construction with the stored "passport" header, the
// form fields in order and a 10 s overall timeout, and sends it; the outcome comes back on
// the main thread through OnRequestFinished, which calls at most one of the two callbacks,
// at most once per send:
//   Finished with status 2xx or 304  -> successfulCallback(body)
//   Finished with any other status   -> neither; warning "Request finished Successfully, but ..."
//                                       (with ReportErrorStatus(true): also failedCallback(that text, Finished))
//   Error                            -> failedCallback("Request Finished with Error! ...", Error); error log
//   ConnectionTimedOut               -> failedCallback("Connection Timed Out!", ...); error log
//   TimedOut                         -> failedCallback("TimedOut", TimedOut); error "Processing the request Timed Out!"
//   Aborted, Initial, Processing     -> neither
// The reply body is not inspected. Nothing is retried.
// Threading: main thread. Lifetime: owned by its creator; not copyable or movable (the
// HTTP completion refers to it). Destroying it aborts the request in flight (no callback
// follows). A callback may destroy the runner.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"
#include "server/ClientRequest/IWebRequest.h"
#include "server/ClientRequest/RequestState.h"

namespace Networking::Runtime::ClientRequest {

using SuccessfulCallback = std::function<void(const std::string& _responseText)>;
using FailedCallback = std::function<void(const std::string& _message, RequestState _state)>;

class GeneralServerRequest : public IWebRequest {
public:
    // Stores its arguments; sends nothing. Empty callbacks are skipped.
    GeneralServerRequest(std::string _gateway, SuccessfulCallback _successfulCallback, FailedCallback _failedCallback);
    ~GeneralServerRequest() override;
    GeneralServerRequest(const GeneralServerRequest&) = delete;
    GeneralServerRequest& operator=(const GeneralServerRequest&) = delete;

    // Returns at once. Throws std::invalid_argument when the URL is not absolute
    // (scheme "://" host ...), before any request is made.
    void SendRequest(http::Method _method, const std::optional<FormBody>& _body) override;
    // The same, with _configure applied to the new HTTP request just before it is sent
    // (options such as the response cache only take effect before sending).
    void SendRequest(http::Method _method, const std::optional<FormBody>& _body,
                     const std::function<void(http::Request&)>& _configure);

    // The completion handler given to the HTTP client. _response is null unless Finished.
    // Throws std::out_of_range for a state outside 0 to 6.
    void OnRequestFinished(http::Request& _request, const http::Response* _response);

    // For a caller that must hear of every reply (one that has no other way on): a reply with
    // an error status then also reaches failedCallback. Off by default.
    void ReportErrorStatus(bool _report) { reportErrorStatus = _report; }

private:
    SuccessfulCallback successfulCallback;
    FailedCallback failedCallback;
    std::string gateway;
    bool reportErrorStatus = false;

public:
    const std::string PASSPORT = "passport";
    // The HTTP request most recently sent by this object (null before the first send); abort
    // it or read its outcome through here.
    std::shared_ptr<http::Request> HttpRequest;

private:
    // Completions of requests sent by a destroyed runner find this expired and do nothing.
    std::shared_ptr<GeneralServerRequest*> alive;
};

} // namespace Networking::Runtime::ClientRequest
