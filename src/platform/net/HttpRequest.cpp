/*
 * Collects and validates the options of a request on the main thread; the transfer itself is left
 * to the Client, which reads the private fields as a friend and writes the outcome back. Send
 * passes a shared reference to the client, so a request must be owned by a shared_ptr, which
 * Create ensures. The state, written by the client, decides whether Abort has anything to do.
 */
#include "platform/net/HttpRequest.h"

#include <array>
#include <string>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/net/HttpClient.h"
#include "platform/net/detail/HttpText.h"

namespace http {

namespace {
// Indexed by the enum's value, so the order must follow Method. A value outside the enum makes
// at() throw std::out_of_range.
constexpr std::array<std::string_view, 6> MethodNames = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE"};
// Same rule for State: TimedOut is 6 and must stay the seventh name.
constexpr std::array<std::string_view, 7> StateNames = {"Initial", "Processing", "Finished", "Error",
                                                        "Aborted", "ConnectionTimedOut", "TimedOut"};
} // namespace

std::string_view ToString(Method _method) { return MethodNames.at(static_cast<size_t>(_method)); }
std::string_view ToString(State _state) { return StateNames.at(static_cast<size_t>(_state)); }

// The view points into this response's headers and is valid only while they live unchanged.
std::string_view Response::GetHeader(std::string_view _name) const {
    for (const Header& header : Headers)
        if (detail::EqualsIgnoreCase(header.Name, _name)) return header.Value;
    return {};
}

std::shared_ptr<Request> Request::Create(Method _method, std::string _url, Callback _onFinished) {
    // The constructor is private, so std::make_shared cannot reach it and new is used directly.
    return std::shared_ptr<Request>(new Request(_method, std::move(_url), std::move(_onFinished)));
}

Request::Request(Method _method, std::string _url, Callback _onFinished)
    : method(_method), url(std::move(_url)), onFinished(std::move(_onFinished)) {}

void Request::AddHeader(std::string _name, std::string _value) {
    // A colon would end the name early and a line break would start another header line, so "X-A:
    // b" is refused as a name. Values may contain colons but no line breaks.
    if (_name.empty() || _name.find_first_of(":\r\n") != std::string::npos)
        throw engine::PreconditionError("http::Request::AddHeader: invalid header name \"" + _name + "\"");
    if (_value.find_first_of("\r\n") != std::string::npos)
        throw engine::PreconditionError("http::Request::AddHeader: the value of " + _name + " contains a line break");
    headers.push_back({std::move(_name), std::move(_value)});
}

void Request::SetHeader(std::string _name, std::string _value) {
    // Matches regardless of case, and the new header goes to the end: setting "accept" on Accept,
    // X-A, ACCEPT leaves X-A, accept.
    std::erase_if(headers, [&](const Header& _h) { return detail::EqualsIgnoreCase(_h.Name, _name); });
    AddHeader(std::move(_name), std::move(_value));
}

void Request::AddField(std::string _name, std::string _value) { fields.push_back({std::move(_name), std::move(_value)}); }

void Request::SetRawBody(std::string _body, std::string _contentType) {
    rawBody = std::move(_body);
    rawContentType = std::move(_contentType);
    // A flag of its own, so that an empty body still counts as a raw body and takes precedence
    // over the form fields.
    hasRawBody = true;
}

void Request::SetTimeout(double _seconds) {
    // The negated comparison also refuses NaN, which would pass a plain test for values below 0.
    if (!(_seconds >= 0.0)) throw engine::PreconditionError("http::Request::SetTimeout: seconds must be >= 0 (0: none)");
    timeout = _seconds;
}

void Request::SetConnectTimeout(double _seconds) {
    if (!(_seconds >= 0.0))
        throw engine::PreconditionError("http::Request::SetConnectTimeout: seconds must be >= 0 (0: the client's default)");
    connectTimeout = _seconds;
}

void Request::Send() {
    engine::RequireMainThread("http::Request::Send");
    Client::Current().Send(shared_from_this());
}

void Request::Abort() {
    engine::RequireMainThread("http::Request::Abort");
    if (state != State::Processing) return;
    // Uses lookups that may return null, so aborting after the engine or its client is gone does
    // nothing instead of failing.
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (Client* client = engine ? engine->FindSubsystem<Client>() : nullptr) client->Abort(*this);
}

bool Request::IsDone() const { return state != State::Initial && state != State::Processing; }

} // namespace http
