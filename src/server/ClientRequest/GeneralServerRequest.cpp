/*
 * Sends HTTP requests for one URL and turns the final state of each into a callback, a log entry
 * or nothing. SendRequest checks the URL, builds the request and gives it a completion that refers
 * to the runner only weakly. That completion enters OnRequestFinished, which copies the callbacks
 * and picks a handler from a table indexed by state. The handlers see only those copies and the
 * request, not the runner, so the runner may be destroyed while one of them runs.
 */
#include "server/ClientRequest/GeneralServerRequest.h"

#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/engine/Log.h"
#include "server/detail/DeviceAccess.h"

namespace Networking::Runtime::ClientRequest {

namespace {

constexpr double kTimeoutSeconds = 10.0;

// scheme "://" authority, the authority not empty.
bool IsAbsoluteUri(std::string_view _text)
{
    size_t i = 0;
    if (_text.empty() || !std::isalpha(static_cast<unsigned char>(_text[0]))) return false;
    while (i < _text.size() && (std::isalnum(static_cast<unsigned char>(_text[i])) || _text[i] == '+' ||
                                _text[i] == '-' || _text[i] == '.'))
        ++i;
    // When i equals the size, substr yields an empty view instead of throwing, so plain text such
    // as "localhost" is refused here.
    if (_text.substr(i, 3) != "://") return false;
    i += 3;
    return i < _text.size() && _text[i] != '/' && _text[i] != '?' && _text[i] != '#';
}

// The callbacks are copied out before they run: a callback may destroy the runner.
struct Outcome {
    SuccessfulCallback success;
    FailedCallback failure;
    bool reportErrorStatus;
};

using Handler = void (*)(const Outcome&, http::Request&, const http::Response*);

void OnFinished(const Outcome& _outcome, http::Request&, const http::Response* _response)
{
    if (_response && _response->IsSuccess()) {
        if (_outcome.success) _outcome.success(_response->Body);
        return;
    }
    // A null response takes the same path as an error status, with code 0 and empty texts. A 404
    // with reason "Not Found" and body "x" ends the message with "Status Code: 404-Not Found
    // Message: x".
    const int status = _response ? _response->StatusCode : 0;
    const std::string reason = _response ? _response->Reason : std::string();
    const std::string body = _response ? _response->Body : std::string();
    const std::string message = "Request finished Successfully, but the server sent an error. Status Code: " +
                                std::to_string(status) + "-" + reason + " Message: " + body;
    engine::Log::Warning(message);
    if (_outcome.reportErrorStatus && _outcome.failure) _outcome.failure(message, RequestState::Finished);
}

void OnError(const Outcome& _outcome, http::Request& _request, const http::Response*)
{
    // No stack trace exists here: the text after the line feed is left empty.
    const std::string& exception = _request.GetExceptionMessage();
    const std::string message =
        "Request Finished with Error! " + (exception.empty() ? std::string("No Exception") : exception + "\n");
    engine::Log::Error(message);
    if (_outcome.failure) _outcome.failure(message, RequestState::Error);
}

void OnConnectionTimedOut(const Outcome& _outcome, http::Request&, const http::Response*)
{
    engine::Log::Error("Connection Timed Out!");
    if (_outcome.failure) _outcome.failure("Connection Timed Out!", RequestState::ConnectionTimedOut);
}

void OnTimedOut(const Outcome& _outcome, http::Request&, const http::Response*)
{
    engine::Log::Error("Processing the request Timed Out!");
    if (_outcome.failure) _outcome.failure(std::string(ToString(RequestState::TimedOut)), RequestState::TimedOut);
}

// Fills the table slots of states that report nothing, so the dispatch needs no null check.
void Ignore(const Outcome&, http::Request&, const http::Response*) {}

// Indexed by RequestState.
constexpr std::array<Handler, 7> kDispatch = {
    Ignore,                // Initial
    Ignore,                // Processing
    OnFinished,            // Finished
    OnError,               // Error
    Ignore,                // Aborted
    OnConnectionTimedOut,  // ConnectionTimedOut
    OnTimedOut,            // TimedOut
};

} // namespace

// alive is a shared cell holding this object's address. Completions keep weak references to the
// cell, and a copied or moved runner would leave them pointing at the old address.
GeneralServerRequest::GeneralServerRequest(std::string _gateway, SuccessfulCallback _successfulCallback,
                                           FailedCallback _failedCallback)
    : successfulCallback(std::move(_successfulCallback)),
      failedCallback(std::move(_failedCallback)),
      gateway(std::move(_gateway)),
      alive(std::make_shared<GeneralServerRequest*>(this))
{
}

GeneralServerRequest::~GeneralServerRequest()
{
    // Dropped before the abort: in the reverse order, a completion run from inside Abort could
    // still lock the cell and reach a runner that is being destroyed.
    alive.reset();
    if (HttpRequest) HttpRequest->Abort();
}

void GeneralServerRequest::SendRequest(http::Method _method, const std::optional<FormBody>& _body)
{
    SendRequest(_method, _body, {});
}

void GeneralServerRequest::SendRequest(http::Method _method, const std::optional<FormBody>& _body,
                                       const std::function<void(http::Request&)>& _configure)
{
    // Checked before HttpRequest is touched, so a throw leaves the previous request reachable.
    if (!IsAbsoluteUri(gateway))
        throw std::invalid_argument("GeneralServerRequest: '" + gateway + "' is not an absolute URI");

    // Fetched on each send rather than at construction, and before Create, so that a throw here
    // also leaves HttpRequest as it was.
    std::string passport = Networking::detail::PassportHeaderValue("GeneralServerRequest::SendRequest");

    std::weak_ptr<GeneralServerRequest*> owner = alive;
    // Replaces only the runner's reference to an earlier request. That request is not aborted
    // here, and its completion can still reach this runner.
    HttpRequest = http::Request::Create(_method, gateway, [owner](http::Request& _request, const http::Response* _response) {
        if (auto self = owner.lock()) (*self)->OnRequestFinished(_request, _response);
    });
    HttpRequest->AddHeader(PASSPORT, std::move(passport));
    if (_body)
        for (const auto& [key, value] : *_body) HttpRequest->AddField(key, value);
    HttpRequest->SetTimeout(kTimeoutSeconds);
    // Runs after the header, fields and timeout are set, so it can override them, for example with
    // a longer timeout.
    if (_configure) _configure(*HttpRequest);
    HttpRequest->Send();
}

void GeneralServerRequest::OnRequestFinished(http::Request& _request, const http::Response* _response)
{
    // Throws for a value outside 0 to 6, which is what keeps the index into the seven table
    // entries in range.
    const RequestState state = ToRequestState(_request.GetState());
    // Held across the dispatch: the runner (and with it its reference) may go in a callback.
    const std::shared_ptr<http::Request> keep = _request.shared_from_this();
    const Outcome outcome{successfulCallback, failedCallback, reportErrorStatus};
    // The runner may be gone when the handler returns, so no member may be used after this call.
    kDispatch[static_cast<size_t>(state)](outcome, _request, _response);
}

} // namespace Networking::Runtime::ClientRequest
