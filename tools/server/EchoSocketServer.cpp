/*
 * Runs a WebSocket endpoint that sends each message back to its sender, with or without TLS. Start
 * binds the listener and launches one thread that runs all the asynchronous work; Impl::Accept
 * then makes a session per connection and queues the next accept. A session moves from the
 * optional TLS handshake to the HTTP request, and from there to either the echo loop or a plain
 * error reply. Each pending operation holds a shared pointer to its session, so a session ends by
 * starting no further operation. Stop ends the loop and joins the thread.
 */
#include "EchoSocketServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <thread>

#include "platform/engine/Log.h"

namespace tessel_server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// 1 << 20 is 1,048,576 bytes; a longer message fails the read and so ends the session.
constexpr size_t MaxMessageBytes = 1 << 20;
constexpr auto HandshakeTimeout = std::chrono::seconds(10);
constexpr const char* EchoPath = "/echo";

// One connection: (TLS), the HTTP request, then the echo loop. Stream is beast::tcp_stream
// or beast::ssl_stream<beast::tcp_stream>.
template <class Stream>
class EchoSession : public std::enable_shared_from_this<EchoSession<Stream>> {
public:
    template <class... Args>
    explicit EchoSession(Args&&... _args) : ws(std::forward<Args>(_args)...) {}

    void Run() {
        // One deadline covers both the TLS handshake and the reading of the request, so a silent
        // client is dropped after 10 seconds in total.
        beast::get_lowest_layer(ws).expires_after(HandshakeTimeout);
        // The branch has to be resolved at compile time, since a plain tcp_stream has no
        // async_handshake to compile against.
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            ReadRequest();
        } else {
            ws.next_layer().async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code _error) {
                if (!_error) self->ReadRequest();
            });
        }
    }

private:
    void ReadRequest() {
        http::async_read(ws.next_layer(), buffer, request, [self = this->shared_from_this()](error_code _error, size_t) {
            if (_error) return;
            self->Route();
        });
    }

    void Route() {
        const std::string target(request.target());
        // Cuts the query off, so "/echo?x=1" matches "/echo"; without a '?' find returns npos and
        // the whole target is kept.
        const std::string path = target.substr(0, target.find('?'));
        if (path == EchoPath && websocket::is_upgrade(request)) {
            engine::Log::Info("WS " + path + " 101");
            // The WebSocket stream brings its own timeouts, so the TCP deadline has to be off
            // first; otherwise it would cut a healthy connection 10 seconds after it began.
            beast::get_lowest_layer(ws).expires_never();
            ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
            ws.read_message_max(MaxMessageBytes);
            ws.async_accept(request, [self = this->shared_from_this()](error_code _error) {
                if (!_error) self->Echo();
            });
            return;
        }
        const bool known = path == EchoPath;
        engine::Log::Info("WS " + path + (known ? " 426" : " 404"));
        // Shared because the write finishes after this function returns; the handler's copy keeps
        // the response alive until then. Nothing is started afterwards, so the session is
        // destroyed and the connection closes.
        auto response = std::make_shared<http::response<http::string_body>>(
            known ? http::status::upgrade_required : http::status::not_found, request.version());
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->body() = known ? "WebSocket only\n" : "not found\n";
        response->keep_alive(false);
        response->prepare_payload();
        http::async_write(ws.next_layer(), *response, [self = this->shared_from_this(), response](error_code, size_t) {});
    }

    void Echo() {
        // async_read appends to the buffer, so the previous message has to be removed: without
        // this, "ab" followed by "cd" would come back as "abcd".
        buffer.consume(buffer.size());
        ws.async_read(buffer, [self = this->shared_from_this()](error_code _error, size_t) {
            // A close frame is answered by Beast with the peer's code and reason.
            if (_error) return;
            // Replies in the type received, text or binary. The next read starts only after the
            // write is done, because the write still uses the buffer.
            self->ws.text(self->ws.got_text());
            self->ws.async_write(self->buffer.data(), [self](error_code _writeError, size_t) {
                if (!_writeError) self->Echo();
            });
        });
    }

    websocket::stream<Stream> ws;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
};

} // namespace

struct EchoSocketServer::Impl {
    asio::io_context Io;
    std::optional<tcp::acceptor> Acceptor;
    std::unique_ptr<ssl::context> Tls;
    std::thread Thread;

    void Accept() {
        Acceptor->async_accept(asio::make_strand(Io), [this](error_code _error, tcp::socket _socket) {
            // Stopping or closing the acceptor ends the loop; other errors concern a single
            // connection, so accepting goes on.
            if (_error == asio::error::operation_aborted || !Acceptor->is_open()) return;
            if (!_error) {
                if (Tls)
                    std::make_shared<EchoSession<beast::ssl_stream<beast::tcp_stream>>>(std::move(_socket), *Tls)->Run();
                else
                    std::make_shared<EchoSession<beast::tcp_stream>>(std::move(_socket))->Run();
            }
            Accept();
        });
    }
};

EchoSocketServer::EchoSocketServer() : impl(std::make_unique<Impl>()) {}

EchoSocketServer::~EchoSocketServer() { Stop(); }

bool EchoSocketServer::Start(const std::string& _host, uint16_t _port, const std::optional<net::TlsFiles>& _tls,
                             std::string& _error) {
    error_code error;
    if (_tls) {
        impl->Tls = std::make_unique<ssl::context>(ssl::context::tls_server);
        impl->Tls->use_certificate_chain_file(_tls->ServerCertificate.string(), error);
        if (!error) impl->Tls->use_private_key_file(_tls->ServerKey.string(), ssl::context::pem, error);
        if (error) {
            _error = "the TLS certificate cannot be used for WebSocket: " + error.message();
            return false;
        }
    }
    // make_address parses numeric addresses and does no name lookup, so "localhost" is mapped by
    // hand and other host names are reported as errors.
    const auto address = asio::ip::make_address(_host == "localhost" ? "127.0.0.1" : _host, error);
    if (error) {
        _error = "cannot listen for WebSocket on " + _host + ": " + error.message();
        return false;
    }
    impl->Acceptor.emplace(impl->Io);
    const tcp::endpoint endpoint(address, _port);
    impl->Acceptor->open(endpoint.protocol(), error);
    // Lets a restarted server bind again while connections of the previous run are still in
    // TIME_WAIT.
    if (!error) impl->Acceptor->set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl->Acceptor->bind(endpoint, error);
    if (!error) impl->Acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        _error = "cannot listen for WebSocket on " + _host + ":" + std::to_string(_port) + ": " + error.message();
        return false;
    }
    // Has to come before the thread starts: run() returns at once when no work is pending.
    impl->Accept();
    impl->Thread = std::thread([this] { impl->Io.run(); });
    return true;
}

uint16_t EchoSocketServer::Port() const {
    error_code error;
    // Asks the socket, so after a Start with port 0 this gives the port the system chose. Before
    // Start it returns 0.
    return impl->Acceptor ? impl->Acceptor->local_endpoint(error).port() : 0;
}

void EchoSocketServer::Stop() {
    // Makes a repeated Stop, or one without a successful Start, do nothing; the destructor relies
    // on this.
    if (!impl->Thread.joinable()) return;
    // stop() makes run() return without waiting for open sessions, so the join does not depend on
    // clients hanging up. It must not be called from the server's own thread, which cannot join
    // itself.
    impl->Io.stop();
    impl->Thread.join();
}

} // namespace tessel_server
