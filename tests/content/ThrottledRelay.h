#pragma once
// A TCP relay on loopback in front of a server: it forwards bytes both ways unchanged (TLS
// passes through), slowing the server's replies down while throttled, and counts the reply
// bytes it forwarded. Lets a test catch a client in the middle of a transfer.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessel_test {

class ThrottledRelay {
public:
    // Replies pass at roughly _bytesPerSecond while throttled.
    ThrottledRelay(int _upstreamPort, std::uint64_t _bytesPerSecond);
    ~ThrottledRelay();
    ThrottledRelay(const ThrottledRelay&) = delete;
    ThrottledRelay& operator=(const ThrottledRelay&) = delete;

    int Port() const { return port; }
    void SetThrottled(bool _throttled) { throttled = _throttled; }
    std::uint64_t RepliedBytes() const { return replied; }

private:
    void AcceptLoop();
    void Pump(int _from, int _to, bool _reply);

    int listener = -1;
    int port = 0;
    int upstreamPort;
    std::uint64_t bytesPerSecond;
    std::atomic<bool> stopping{false};
    std::atomic<bool> throttled{true};
    std::atomic<std::uint64_t> replied{0};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> pumps;
    std::vector<int> sockets;
};

} // namespace tessel_test
