#pragma once
// Loopback servers for the HTTP client tests: a cpp-httplib server (HTTP or HTTPS) on a
// random port, a raw TCP server for replies httplib cannot produce (no reason phrase, a
// reset mid-body), and a listener whose accept queue is full, so connects to it hang.
// Nothing here reaches beyond 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPort.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/HttpRequest.h"
#include "support/RealTimeStepping.h"

namespace net_test {

// Steps the engine until _done says so or _seconds of real time passed.
inline bool StepUntil(engine::Engine& _engine, const std::function<bool()>& _done, double _seconds = 5.0) {
    return tessel_test::StepUntilInRealTime(_engine, _done, _seconds);
}

// A gate that slow handlers wait on, opened at the latest when the server stops (so stopping
// never waits for a handler's full delay).
class Gate {
public:
    // True when opened before _seconds passed.
    bool Wait(double _seconds) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(_seconds), [&] { return open; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

template <class ServerType>
class BasicLoopbackServer {
public:
    template <class... Args>
    explicit BasicLoopbackServer(Args&&... _args) : server(std::forward<Args>(_args)...) {}
    ~BasicLoopbackServer() { Stop(); }

    ServerType& operator*() { return server; }
    ServerType* operator->() { return &server; }

    // Binds 127.0.0.1 on a free port (connections queue from here on) and serves on a thread.
    void Start() {
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void Stop() {
        release.Open();
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }
    std::string Url(const std::string& _path, const std::string& _scheme = "http") const {
        return _scheme + "://127.0.0.1:" + std::to_string(port) + _path;
    }
    int Port() const { return port; }
    Gate& Release() { return release; }

private:
    ServerType server;
    Gate release;
    std::thread thread;
    int port = 0;
};

using LoopbackServer = BasicLoopbackServer<httplib::Server>;
using SecureLoopbackServer = BasicLoopbackServer<httplib::SSLServer>;

// Accepts connections one at a time, reads the request (head and body) and hands it with the
// socket to the handler, which writes whatever it likes; the socket is then closed the way
// the handler asks (an orderly close, or a TCP reset).
class RawServer {
public:
    enum class Ending { Close, Reset };
    using Handler = std::function<Ending(int _socket, const std::string& _request)>;

    explicit RawServer(Handler _handler) : handler(std::move(_handler)) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        port = tessel_test::ListenOnLoopback(listener, 8);
        thread = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        stopping = true;
        thread.join();
        ::close(listener);
    }
    std::string Url(const std::string& _path) const { return "http://127.0.0.1:" + std::to_string(port) + _path; }

    static void Write(int _socket, const std::string& _bytes) {
        size_t sent = 0;
        while (sent < _bytes.size()) {
            ssize_t n = ::send(_socket, _bytes.data() + sent, _bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

private:
    // The head and, when it announces one, the body arrived.
    static bool Complete(const std::string& _request) {
        size_t end = _request.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = _request.substr(0, end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t length = head.find("\r\ncontent-length:");
        if (length == std::string::npos) return true;
        return _request.size() >= end + 4 + std::stoul(head.substr(length + 17));
    }

    void Serve() {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string head;
            char buffer[4096];
            while (!Complete(head)) {
                pollfd readable{client, POLLIN, 0};
                if (::poll(&readable, 1, 2000) <= 0) break;
                ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<size_t>(n));
            }
            if (handler(client, head) == Ending::Reset) {
                linger hard{1, 0};  // close() now sends RST
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
            } else {
                ::shutdown(client, SHUT_WR);
            }
            ::close(client);
        }
    }

    Handler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// A listener on 127.0.0.1 with backlog 0 whose accept queue is filled by connections that
// are never accepted: the kernel drops further SYNs, so a connect to it hangs until the
// client's connect timeout. Ready() is false when the queue could not be filled.
class FullListener {
public:
    FullListener() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        port = tessel_test::ListenOnLoopback(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        for (int i = 0; i < 16 && !ready; ++i) {
            int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            pollfd writable{filler, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof(error);
            if (::poll(&writable, 1, 300) == 1 && ::getsockopt(filler, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
                fillers.push_back(filler);  // queued, never accepted
            } else {
                ::close(filler);  // its SYN was dropped: the queue is full
                ready = !fillers.empty();
            }
        }
    }
    ~FullListener() {
        for (int filler : fillers) ::close(filler);
        ::close(listener);
    }
    bool Ready() const { return ready; }
    std::string Url(const std::string& _path) const { return "http://127.0.0.1:" + std::to_string(port) + _path; }

private:
    int listener = -1;
    int port = 0;
    bool ready = false;
    std::vector<int> fillers;
};

// A stepped engine and a loopback server; tests add routes, then Start() the server. The
// engine goes first at the end, so its client closes the kept-alive connections before the
// server stops (which would otherwise wait for them to time out).
class HttpTest : public ::testing::Test {
protected:
    LoopbackServer server;
    engine::Engine engine;
    engine::LogCapture log;

    // Sends and steps until the request ended; counts callbacks in `callbacks`.
    std::shared_ptr<http::Request> Run(std::shared_ptr<http::Request> _request, double _seconds = 5.0) {
        _request->SetCallback([this](http::Request&, const http::Response*) { ++callbacks; });
        _request->Send();
        EXPECT_TRUE(StepUntil(engine, [&] { return _request->IsDone(); }, _seconds)) << "request still running";
        return _request;
    }
    std::shared_ptr<http::Request> Get(const std::string& _url) {
        return Run(http::Request::Create(http::Method::Get, _url));
    }

    int callbacks = 0;
};

} // namespace net_test
