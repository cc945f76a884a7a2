/*
 * Runs the main-thread side of a WebSocket connection as a small state machine. Connect creates a
 * session and registers it with the service's runtime; Send and Close hand work to that session,
 * and its reports come back through Deliver, which changes the state and raises the events. Closed
 * is final: no method leads out of it. The state is used on the main thread without a lock, while
 * the runtime's session list is shared and needs its mutex.
 */
#include "platform/net/WebSocket.h"

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/net/WebSocketService.h"
#include "platform/net/detail/WebSocketSession.h"

namespace net {

namespace {

// RFC 6455 7.4: codes an endpoint may send.
bool IsSendableCloseCode(int _code) {
    if (_code >= 3000 && _code <= 4999) return true;
    return _code >= 1000 && _code <= 1014 && _code != 1004 && _code != 1005 && _code != 1006;
}

// Keeps the query and fragment, where a token may sit, out of exception texts.
std::string WithoutQuery(const std::string& _url) { return _url.substr(0, _url.find_first_of("?#")); }

} // namespace

WebSocket::WebSocket(std::string _url) : url(std::move(_url)) {}

WebSocket::~WebSocket() {
    if (session) session->Abandon();
}

std::shared_ptr<WebSocket> WebSocket::Create(std::string _url) {
    engine::RequireMainThread("net::WebSocket::Create");
    detail::WebSocketTarget target;
    if (!detail::WebSocketTarget::Parse(_url, target))
        throw engine::PreconditionError("net::WebSocket: \"" + WithoutQuery(_url) +
                                        "\" is not an absolute ws:// or wss:// URL with a host");
    // make_shared cannot reach the private constructor. Shared ownership is required, because
    // Connect, Close and Deliver get pointers to this object through enable_shared_from_this.
    return std::shared_ptr<WebSocket>(new WebSocket(std::move(_url)));
}

void WebSocket::Connect() {
    engine::RequireMainThread("net::WebSocket::Connect");
    if (state != State::Created)
        throw engine::PreconditionError("net::WebSocket::Connect: a WebSocket connects once; create a new one for " +
                                        WithoutQuery(url));
    detail::WebSocketTarget target;
    // The result can be ignored: Create accepted the same url and nothing changes it afterwards.
    detail::WebSocketTarget::Parse(url, target);
    const auto& runtime = WebSocketService::Current().Runtime();
    session = std::make_shared<detail::WebSocketSession>(runtime, std::move(target), weak_from_this());
    {
        std::lock_guard lock(runtime->Mutex);
        // Expired entries are dropped here, so the list does not grow with each past connection.
        // Registering before Start lets a service shutdown find the session.
        std::erase_if(runtime->Sessions, [](const auto& _weak) { return _weak.expired(); });
        runtime->Sessions.push_back(session);
    }
    state = State::Connecting;
    session->Start();
}

void WebSocket::Send(std::string_view _text) {
    engine::RequireMainThread("net::WebSocket::Send");
    if (state != State::Open) {
        engine::Log::Warning("WebSocket: not open, message not sent");
        return;
    }
    session->Send(false, std::string(_text));
}

void WebSocket::Send(const std::vector<uint8_t>& _bytes) {
    engine::RequireMainThread("net::WebSocket::Send");
    if (state != State::Open) {
        engine::Log::Warning("WebSocket: not open, message not sent");
        return;
    }
    session->Send(true, std::string(_bytes.begin(), _bytes.end()));
}

void WebSocket::Close(int _code, std::string _reason) {
    engine::RequireMainThread("net::WebSocket::Close");
    if (!IsSendableCloseCode(_code))
        throw engine::PreconditionError("net::WebSocket::Close: " + std::to_string(_code) + " is not a close code to send");
    // A close frame's payload holds at most 125 bytes, and the code takes two of them.
    if (_reason.size() > 123)
        throw engine::PreconditionError("net::WebSocket::Close: the reason is longer than 123 bytes");
    switch (state) {
        case State::Open:
            // Messages that arrive while closing are still raised, since Deliver drops reports
            // only in Closed.
            state = State::Closing;
            session->Close(_code, std::move(_reason));
            break;
        case State::Created:
        case State::Connecting: {
            // Nothing was opened: abandon it and say it is closed.
            if (session) session->Abandon();
            // Closed is set before the event, so a handler that calls Close again does nothing,
            // and a report still queued is dropped by Deliver. self keeps the object alive until
            // the handler returns.
            state = State::Closed;
            auto self = shared_from_this();
            OnClosed.Raise(*this, 1000, std::string());
            break;
        }
        case State::Closing:
        case State::Closed: break;
    }
}

void WebSocket::Deliver(const Report& _report) {
    // Keeps a late report from raising a second end event.
    if (state == State::Closed) return;
    auto self = shared_from_this();  // a handler may drop the last other reference
    switch (_report.What) {
        case Report::Kind::Open:
            // The state changes before the event, so a handler may call Send from OnOpen.
            state = State::Open;
            OnOpen.Raise(*this);
            break;
        case Report::Kind::Text: OnMessage.Raise(*this, _report.Text); break;
        case Report::Kind::Binary: OnBinary.Raise(*this, _report.Bytes); break;
        case Report::Kind::Closed:
            state = State::Closed;
            OnClosed.Raise(*this, _report.Code, _report.Text);
            break;
        case Report::Kind::Error:
            state = State::Closed;
            OnError.Raise(*this, _report.Text);
            break;
    }
}

} // namespace net
