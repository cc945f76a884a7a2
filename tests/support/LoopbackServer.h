#pragma once
// LoopbackServer: a cpp-httplib server on 127.0.0.1 and a free port, served on a thread of its
// own. Routes go on Routes() before Start(); Stop() (also at destruction) ends it and joins the
// thread. A stand-in whose handlers use its own members stops it before those members go
// (calls Stop() in its destructor, or declares the LoopbackServer after them).
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace tessel_test {

class LoopbackServer {
public:
    LoopbackServer() = default;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer() { Stop(); }

    httplib::Server& Routes() { return server; }

    void Start() {
        server.set_keep_alive_max_count(1);  // no idle connections to wait for at stop
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Stop() {
        if (!thread.joinable()) return;
        server.stop();
        thread.join();
    }

    int Port() const { return port; }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

} // namespace tessel_test
