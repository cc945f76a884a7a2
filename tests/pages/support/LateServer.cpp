/*
 * Picks a loopback port at construction, hands it out through Origin() while nothing answers
 * there, and serves on it once Start() is called. A thread held in Impl runs the accept loop until
 * Stop() ends and joins it.
 */
#include "support/LateServer.h"

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

namespace tessel_test {

struct LateServer::Impl {
    int port = 0;
    std::string body;
    httplib::Server server;
    std::thread thread;
};

LateServer::LateServer() : impl(std::make_unique<Impl>()) {
    // A free port, closed again at once (bound without listening, so nothing answers there).
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose one, and getsockname reads the choice back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        impl->port = ntohs(address.sin_port);
    if (probe >= 0) ::close(probe);
}

LateServer::~LateServer() { Stop(); }

std::string LateServer::Origin() const { return "http://127.0.0.1:" + std::to_string(impl->port); }

bool LateServer::Start(std::string _body) {
    impl->body = std::move(_body);
    auto reply = [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(impl->body, "application/json");
    };
    impl->server.Get(".*", reply);
    impl->server.Post(".*", reply);
    impl->server.set_keep_alive_max_count(1);
    if (!impl->server.bind_to_port("127.0.0.1", impl->port)) return false;
    // Binding happened on the caller's thread so Start() could report failure. The wait below
    // matters because stopping a server that is not yet running has no effect, and the join would
    // hang.
    impl->thread = std::thread([this] { impl->server.listen_after_bind(); });
    while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void LateServer::Stop() {
    // Covers both a server never started and a second Stop() from the destructor.
    if (!impl->thread.joinable()) return;
    impl->server.stop();
    impl->thread.join();
}

} // namespace tessel_test
