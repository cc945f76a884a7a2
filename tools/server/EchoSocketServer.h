#pragma once
// EchoSocketServer: tessel-server's WebSocket echo endpoint, "/echo" on a port of its own
// (cpp-httplib cannot upgrade a connection). Boost.Beast on one I/O thread; wss with the
// server's certificate, or ws with --http. Each text or binary message comes back as it
// came; a close is answered with the same code (no reason). Messages above 1 MiB end the
// connection. Any other path gets 404, a plain request to /echo 426. Start and Stop (also
// the destructor) on one thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/net/CertificateAuthority.h"

namespace tessel_server {

class EchoSocketServer {
public:
    EchoSocketServer();
    ~EchoSocketServer();
    EchoSocketServer(const EchoSocketServer&) = delete;
    EchoSocketServer& operator=(const EchoSocketServer&) = delete;

    // Binds and starts serving; the bound port, or an error text.
    bool Start(const std::string& _host, uint16_t _port, const std::optional<net::TlsFiles>& _tls, std::string& _error);
    uint16_t Port() const;
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tessel_server
