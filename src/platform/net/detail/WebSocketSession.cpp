/*
 * Runs one client WebSocket connection as a chain of asynchronous steps on the runtime's
 * io_context: resolve, connect, TLS for secure targets, then the WebSocket handshake. After that a
 * read loop and a queue of outgoing messages proceed side by side. Events travel back through
 * Report to the main thread, where they reach the owner if it still exists. The flag open lets
 * writes begin, writing keeps them to one at a time, ended limits the session to one final report,
 * and abandoned silences it.
 */
#include "platform/net/detail/WebSocketSession.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/engine/MainThread.h"

namespace net::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
// One deadline for connecting and the TLS handshake together: it is set before the connect and
// lifted only in OnTransportReady. Name resolution is not covered by it.
constexpr auto ConnectTimeout = std::chrono::seconds(10);
constexpr const char* SystemCaFile = "/etc/ssl/certs/ca-certificates.crt";
} // namespace

// Queue is tested and used under one lock, so it cannot change between the two for code that takes
// the same mutex. With no queue the delivery is dropped.
void WebSocketRuntime::PostToMain(std::function<void()> _deliver) {
    std::lock_guard lock(Mutex);
    if (Queue) Queue->Post(std::move(_deliver));
}

std::string WebSocketRuntime::TrustedCas() {
    std::lock_guard lock(Mutex);
    return CaBundle;
}

bool WebSocketTarget::Parse(std::string_view _url, WebSocketTarget& _out) {
    WebSocketTarget t;
    std::string_view rest;
    if (_url.rfind("wss://", 0) == 0) {
        t.Secure = true;
        rest = _url.substr(6);
    } else if (_url.rfind("ws://", 0) == 0) {
        rest = _url.substr(5);
    } else {
        return false;
    }
    const size_t slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    std::string_view target = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // A fragment is never sent to the server, so it is cut off here; a target that was only a
    // fragment becomes "/" below.
    if (const size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
    if (authority.find('@') != std::string_view::npos || authority.empty()) return false;
    std::string_view host = authority, port;
    // A bracketed IPv6 address contains colons itself, so the port is looked for only after the
    // closing bracket. The brackets are left out of Host, which goes to the resolver, but stay in
    // HostHeader.
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
        }
    } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    // At most five digits reach std::stoi, so it cannot overflow; 65536 has five and is turned
    // down by value. An empty port, as in "host:", falls back to the scheme's default.
    if (port.size() > 5 || (!port.empty() && std::stoi(std::string(port)) > 65535)) return false;
    t.Host = std::string(host);
    t.Port = port.empty() ? (t.Secure ? "443" : "80") : std::string(port);
    t.HostHeader = std::string(authority);
    // A request target must begin with '/', so "?x=1" directly after the host becomes "/?x=1".
    t.Path = target.empty() ? "/" : (target.front() == '?' ? "/" + std::string(target) : std::string(target));
    _out = std::move(t);
    return true;
}

// Holds either Plain or Secure, chosen in Start; until then both are null, and With and Lowest
// must not be called. Tls is declared before Secure so that the stream is destroyed before the
// context it was built from.
struct WebSocketSession::Streams {
    explicit Streams(asio::io_context& _io) : Resolver(_io) {}
    tcp::resolver Resolver;
    std::unique_ptr<ssl::context> Tls;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> Plain;
    std::unique_ptr<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> Secure;
    beast::flat_buffer Buffer;

    template <class F>
    void With(F&& _f) {
        if (Secure) _f(*Secure);
        else _f(*Plain);
    }
    beast::tcp_stream& Lowest() { return Secure ? beast::get_lowest_layer(*Secure) : beast::get_lowest_layer(*Plain); }
};

WebSocketSession::WebSocketSession(std::shared_ptr<WebSocketRuntime> _runtime, WebSocketTarget _target,
                                   std::weak_ptr<WebSocket> _owner)
    : runtime(std::move(_runtime)), target(std::move(_target)), owner(std::move(_owner)),
      streams(std::make_unique<Streams>(runtime->Io)) {}

WebSocketSession::~WebSocketSession() = default;

// The lambda holds the session strongly but the socket weakly, so a pending report does not keep
// the socket alive. The flags are tested again on the main thread because Abandon may be called
// while the report waits in the queue.
void WebSocketSession::Report(WebSocket::Report _report) {
    if (abandoned) return;
    runtime->PostToMain([owner = owner, runtime = runtime, self = shared_from_this(), report = std::move(_report)] {
        if (runtime->Stopping || self->abandoned) return;
        if (auto socket = owner.lock()) socket->Deliver(report);
    });
}

// Only the first failure is reported. Shutdown makes the other pending operations complete with
// errors, and those that arrive here stop at the ended test.
void WebSocketSession::Fail(const std::string& _reason) {
    if (ended) return;
    ended = true;
    Report({WebSocket::Report::Kind::Error, _reason, {}, 0});
    Shutdown();
}

// Cancels the lookup and closes the TCP socket at once, without a close frame or a TLS goodbye.
// Several handlers may call it for the same session, so errors are ignored. The stream test is
// needed because Abandon can get here when Start never created one.
void WebSocketSession::Shutdown() {
    error_code ignored;
    streams->Resolver.cancel();
    if (streams->Plain || streams->Secure) streams->Lowest().socket().close(ignored);
}

// The session must already be owned by a shared_ptr, as shared_from_this requires. Each handler
// captures self, which keeps the session alive until its operation completes.
void WebSocketSession::Start() {
    asio::post(runtime->Io, [self = shared_from_this()] {
        if (self->abandoned || self->runtime->Stopping) return;
        Streams& s = *self->streams;
        if (self->target.Secure) {
            s.Tls = std::make_unique<ssl::context>(ssl::context::tls_client);
            s.Tls->set_verify_mode(ssl::verify_peer);
            error_code failure;
            // Load errors are not reported here: if no usable CA results, peer verification makes
            // the handshake fail and the error surfaces there. The runtime's extra CAs are added
            // to the system ones, not used in their place.
            s.Tls->load_verify_file(SystemCaFile, failure);
            const std::string extra = self->runtime->TrustedCas();
            if (!extra.empty()) s.Tls->add_certificate_authority(asio::buffer(extra), failure);
            s.Secure = std::make_unique<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(self->runtime->Io, *s.Tls);
        } else {
            s.Plain = std::make_unique<websocket::stream<beast::tcp_stream>>(self->runtime->Io);
        }
        s.Resolver.async_resolve(self->target.Host, self->target.Port,
                                 [self](error_code _error, tcp::resolver::results_type _results) {
                                     // The flags may have changed while the operation was pending,
                                     // so completions test them before anything else and then
                                     // close without reporting.
                                     if (self->abandoned || self->runtime->Stopping) return self->Shutdown();
                                     if (_error) return self->Fail(_error.message());
                                     self->streams->Lowest().expires_after(ConnectTimeout);
                                     self->streams->Lowest().async_connect(
                                         _results, [self](error_code _connectError, const tcp::endpoint&) {
                                             if (self->abandoned || self->runtime->Stopping) return self->Shutdown();
                                             if (_connectError) return self->Fail(_connectError.message());
                                             self->OnConnected();
                                         });
                                 });
    });
}

// A plain connection skips straight to the WebSocket handshake. For TLS, the server name and the
// verification callback must be set before async_handshake, since the name is sent in the first
// handshake message.
void WebSocketSession::OnConnected() {
    Streams& s = *streams;
    if (!s.Secure) return OnTransportReady();
    auto& tls = s.Secure->next_layer();
    error_code notAnAddress;
    // SNI names hosts, never addresses.
    asio::ip::make_address(target.Host, notAnAddress);
    // A parse error means Host is a name and not an address. The certificate is checked against
    // Host in both cases.
    if (notAnAddress)
        SSL_set_tlsext_host_name(tls.native_handle(), target.Host.c_str());
    tls.set_verify_callback(ssl::host_name_verification(target.Host));
    tls.async_handshake(ssl::stream_base::client, [self = shared_from_this()](error_code _error) {
        if (self->abandoned || self->runtime->Stopping) return self->Shutdown();
        if (_error) return self->Fail(_error.message());
        self->OnTransportReady();
    });
}

void WebSocketSession::OnTransportReady() {
    // The WebSocket stream has its own timeouts, set just below. The TCP stream's deadline must be
    // lifted first, or the connect limit would still apply to the open connection.
    streams->Lowest().expires_never();
    streams->With([this](auto& _ws) {
        _ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        _ws.async_handshake(target.HostHeader, target.Path, [self = shared_from_this()](error_code _error) {
            if (self->abandoned || self->runtime->Stopping) return self->Shutdown();
            if (_error) return self->Fail(_error.message());
            // Open is reported before the first read starts, so it is posted ahead of any message.
            // WriteNext then sends whatever was queued during connecting.
            self->open = true;
            self->Report({WebSocket::Report::Kind::Open, {}, {}, 0});
            self->ReadNext();
            self->WriteNext();
        });
    });
}

// Keeps one read pending at a time by starting the next from the completion handler. The loop ends
// when the session fails, closes or is abandoned.
void WebSocketSession::ReadNext() {
    streams->With([this](auto& _ws) {
        _ws.async_read(streams->Buffer, [self = shared_from_this(), &_ws](error_code _error, size_t) {
            if (self->abandoned || self->runtime->Stopping) return self->Shutdown();
            if (self->ended) return;  // closed by our own close handshake
            if (_error == websocket::error::closed) {
                if (self->ended) return;
                // The peer closed the connection. Setting ended first also keeps a pending
                // async_close from reporting the same closure again.
                self->ended = true;
                self->open = false;
                const websocket::close_reason& reason = _ws.reason();
                self->Report({WebSocket::Report::Kind::Closed, std::string(reason.reason.c_str()), {}, int(reason.code)});
                return self->Shutdown();
            }
            if (_error) return self->Fail(_error.message());
            std::string data = beast::buffers_to_string(self->streams->Buffer.data());
            // async_read appends to the buffer, so without this the next message would begin with
            // the bytes of this one.
            self->streams->Buffer.consume(self->streams->Buffer.size());
            // got_text describes the message just read, so it has to be asked before the next read
            // starts.
            if (_ws.got_text())
                self->Report({WebSocket::Report::Kind::Text, std::move(data), {}, 0});
            else
                self->Report({WebSocket::Report::Kind::Binary, {}, std::vector<uint8_t>(data.begin(), data.end()), 0});
            self->ReadNext();
        });
    });
}

// Called after every enqueue, after the handshake and after every finished write; the first test
// makes the extra calls do nothing. Beast allows only one write operation at a time, which is what
// writing enforces.
void WebSocketSession::WriteNext() {
    if (!open || writing || ended || queue.empty()) return;
    writing = true;
    streams->With([this](auto& _ws) {
        Outgoing& next = queue.front();
        auto done = [self = shared_from_this()](error_code _error, size_t) {
            self->writing = false;
            if (self->abandoned || self->runtime->Stopping) return self->Shutdown();
            if (_error) return self->Fail(_error.message());
            // An entry leaves the queue only once its write has succeeded. After an error Fail
            // sets ended, and the remaining entries are not sent.
            self->queue.erase(self->queue.begin());
            self->WriteNext();
        };
        if (next.What == Outgoing::Kind::Close) {
            websocket::close_reason reason(static_cast<std::uint16_t>(next.Code));
            reason.reason.assign(next.Payload.data(), next.Payload.size());
            // The handshake is over when this completes: the peer's answer is in reason().
            _ws.async_close(reason, [self = shared_from_this(), &_ws](error_code _error) {
                self->writing = false;
                if (self->abandoned || self->runtime->Stopping) return self->Shutdown();
                if (_error) return self->Fail(_error.message());
                // The pending read may have seen the peer's close frame first and reported it;
                // whichever handler comes first sets ended.
                if (self->ended) return;
                self->ended = true;
                self->open = false;
                const websocket::close_reason& answer = _ws.reason();
                self->Report({WebSocket::Report::Kind::Closed, std::string(answer.reason.c_str()), {}, int(answer.code)});
                self->Shutdown();
            });
        } else {
            _ws.text(next.What == Outgoing::Kind::Text);
            _ws.async_write(asio::buffer(next.Payload), done);
        }
    });
}

// Posting moves the queue change onto the io_context, where WriteNext runs too. A message sent
// before the handshake is done waits in the queue.
void WebSocketSession::Send(bool _binary, std::string _payload) {
    asio::post(runtime->Io, [self = shared_from_this(), _binary, payload = std::move(_payload)]() mutable {
        self->queue.push_back({_binary ? Outgoing::Kind::Binary : Outgoing::Kind::Text, std::move(payload), 0});
        self->WriteNext();
    });
}

// The close request takes its place behind messages already queued, so those are written first. No
// later entry follows it out, because ended is set once the close completes or fails.
void WebSocketSession::Close(int _code, std::string _reason) {
    asio::post(runtime->Io, [self = shared_from_this(), _code, reason = std::move(_reason)]() mutable {
        self->queue.push_back({Outgoing::Kind::Close, std::move(reason), _code});
        self->WriteNext();
    });
}

// The flag is set at once on the calling thread, so reports already queued for the main thread are
// dropped as well. The socket is closed in a posted handler, because the streams are used on the
// io_context.
void WebSocketSession::Abandon() {
    abandoned = true;
    asio::post(runtime->Io, [self = shared_from_this()] { self->Shutdown(); });
}

} // namespace net::detail
