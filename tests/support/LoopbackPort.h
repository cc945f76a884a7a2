#pragma once
// Loopback ports for test servers: a listener on a port the kernel picks, and a port nothing
// listens on (bound, then closed again) for refused connections.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel_test {

// Binds _socket to 127.0.0.1 on a port the kernel picks and listens with _backlog; gives the
// port, or 0 when the socket could not be bound or listen.
inline int ListenOnLoopback(int _socket, int _backlog) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(_socket, _backlog) != 0 || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

inline int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = ListenOnLoopback(fd, 1);
    ::close(fd);
    return port;
}

} // namespace tessel_test
