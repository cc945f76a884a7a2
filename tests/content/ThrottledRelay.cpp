/*
 * Forwards TCP connections from one loopback port to another, counts the reply bytes and can slow
 * them down. One thread accepts clients; each client gets an upstream connection and two pump
 * threads, one per direction. The accept thread and the destructor share the socket and thread
 * lists under the mutex. A stop flag, polled by each loop, ends the threads.
 */
#include "ThrottledRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include "support/LoopbackPort.h"

namespace tessel_test {

namespace {

constexpr size_t kChunk = 8192;

sockaddr_in Loopback(int _port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(_port));
    return address;
}

bool SendAll(int _fd, const char* _data, size_t _size) {
    while (_size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; otherwise SIGPIPE would end the process.
        const ssize_t sent = send(_fd, _data, _size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        _data += sent;
        _size -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

ThrottledRelay::ThrottledRelay(int _upstreamPort, std::uint64_t _bytesPerSecond)
    : upstreamPort(_upstreamPort), bytesPerSecond(_bytesPerSecond) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port = tessel_test::ListenOnLoopback(listener, 16);
    if (port == 0) throw std::runtime_error("relay: cannot listen on loopback");
    acceptor = std::thread([this] { AcceptLoop(); });
}

ThrottledRelay::~ThrottledRelay() {
    stopping = true;
    // Once the acceptor has ended, no socket or pump can be added to the lists walked below.
    acceptor.join();
    std::lock_guard lock(mutex);
    // Shutting down first wakes pumps blocked in a send. Closing waits for the joins, so that no
    // descriptor number is reused while a pump still works with it.
    for (int fd : sockets) shutdown(fd, SHUT_RDWR);
    for (auto& pump : pumps) pump.join();
    for (int fd : sockets) close(fd);
    close(listener);
}

void ThrottledRelay::AcceptLoop() {
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        // The 50 ms limit lets the loop notice the stop flag without a new client.
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(upstreamPort);
        if (upstream < 0 || connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            if (upstream >= 0) close(upstream);
            continue;
        }
        std::lock_guard lock(mutex);
        sockets.push_back(client);
        sockets.push_back(upstream);
        pumps.emplace_back([this, client, upstream] { Pump(client, upstream, false); });
        pumps.emplace_back([this, client, upstream] { Pump(upstream, client, true); });
    }
}

void ThrottledRelay::Pump(int _from, int _to, bool _reply) {
    char buffer[kChunk];
    while (!stopping) {
        pollfd waiting{_from, POLLIN, 0};
        const int ready = poll(&waiting, 1, 50);
        if (ready == 0) continue;
        if (ready < 0) break;
        const ssize_t got = recv(_from, buffer, sizeof buffer, 0);
        if (got <= 0 || !SendAll(_to, buffer, static_cast<size_t>(got))) break;
        if (!_reply) continue;
        replied += static_cast<std::uint64_t>(got);
        // The pause is the time the chunk should take: 8192 bytes at 81920 bytes per second give
        // 100000 microseconds. Each connection waits by itself, so the limit is per connection.
        if (throttled)
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::uint64_t>(got) * 1000000 / bytesPerSecond));
    }
    // One side ended: end the other direction too.
    shutdown(_from, SHUT_RDWR);
    // Only shut down here; the descriptors stay in the list and the destructor closes them.
    shutdown(_to, SHUT_RDWR);
}

} // namespace tessel_test
