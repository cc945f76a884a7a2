#pragma once
// net::WebSocket: one WebSocket client connection (ws and wss) on Boost.Beast. The
// connection runs on the WebSocket service's I/O thread (WebSocketService); every event is
// posted to the engine's main-thread queue and raised there, inside a frame.
//
// Contract:
//  - Create/Connect/Send/Close on the main thread. Create checks the URL (an absolute ws or
//    wss URL with a host: PreconditionError otherwise); Connect opens it once.
//  - wss verifies the peer as the HTTP client does: the system store
//    (/etc/ssl/certs/ca-certificates.crt) plus the settings' ExtraCaCertificates, and the
//    certificate must name the host.
//  - Each connection ends with exactly one of OnClosed (a close handshake, from either side:
//    the peer's code and reason) or OnError (anything else: refused, TLS, reset, a failed
//    handshake; the reason is the transport's message). Close() before the connection is
//    open abandons it and reports OnClosed(1000, "") without an open.
//  - Send while not open does nothing (warning "WebSocket: not open, message not sent").
//  - Ownership: shared; the I/O side never keeps the object alive, and events for a dropped
//    object are discarded. Dropping an open connection closes its socket without a handshake.
//    When the engine goes, the service stops: connections still open then report nothing more.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"

namespace net {

namespace detail {
class WebSocketSession;
}

class WebSocket : public std::enable_shared_from_this<WebSocket> {
public:
    enum class State { Created, Connecting, Open, Closing, Closed };

    static std::shared_ptr<WebSocket> Create(std::string _url);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    void Connect();
    void Send(std::string_view _text);
    void Send(const std::vector<uint8_t>& _bytes);
    void Close(int _code = 1000, std::string _reason = {});

    const std::string& Url() const { return url; }
    State GetState() const { return state; }

    engine::Event<WebSocket&> OnOpen;
    engine::Event<WebSocket&, const std::string&> OnMessage;
    engine::Event<WebSocket&, const std::vector<uint8_t>&> OnBinary;
    engine::Event<WebSocket&, int, const std::string&> OnClosed;  // code, reason
    engine::Event<WebSocket&, const std::string&> OnError;        // reason

    // What the I/O side reports, on the main thread. Internal.
    struct Report {
        enum class Kind { Open, Text, Binary, Closed, Error } What;
        std::string Text;
        std::vector<uint8_t> Bytes;
        int Code = 0;
    };
    void Deliver(const Report& _report);

private:
    explicit WebSocket(std::string _url);
    std::string url;
    State state = State::Created;
    std::shared_ptr<detail::WebSocketSession> session;
};

} // namespace net
