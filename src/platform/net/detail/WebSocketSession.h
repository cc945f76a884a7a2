#pragma once
// The I/O side of net::WebSocket: the shared runtime (io_context, its thread, TLS trust, the
// gate to the main-thread queue) and one connection's Beast state machine. Everything in a
// session runs on the I/O thread; main-thread calls post to it. Internal to platform/net.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/net/WebSocket.h"

namespace engine {
class MainThreadQueue;
}

namespace net::detail {

class WebSocketSession;

struct WebSocketRuntime {
    boost::asio::io_context Io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> Work{Io.get_executor()};
    std::thread Thread;

    std::mutex Mutex;                      // guards what follows
    engine::MainThreadQueue* Queue = nullptr;
    std::string CaBundle;                  // PEM: the system store and the extra files
    std::vector<std::weak_ptr<WebSocketSession>> Sessions;
    std::atomic<bool> Stopping{false};

    // Runs _report's delivery on the main thread, unless the service stopped by then.
    void PostToMain(std::function<void()> _deliver);
    std::string TrustedCas();
};

struct WebSocketTarget {
    bool Secure = false;
    std::string Host;     // without brackets
    std::string Port;
    std::string HostHeader;
    std::string Path;     // path and query, at least "/"
    static bool Parse(std::string_view _url, WebSocketTarget& _out);
};

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(std::shared_ptr<WebSocketRuntime> _runtime, WebSocketTarget _target, std::weak_ptr<WebSocket> _owner);
    ~WebSocketSession();

    // Main thread: each posts its work to the I/O thread.
    void Start();
    void Send(bool _binary, std::string _payload);
    void Close(int _code, std::string _reason);
    // No report follows; the socket closes.
    void Abandon();
    // I/O thread, at the service's end.
    void Shutdown();

    struct Streams;

private:
    void Report(WebSocket::Report _report);
    void Fail(const std::string& _reason);
    void OnResolved();
    void OnConnected();
    void OnTransportReady();
    void ReadNext();
    void WriteNext();

    std::shared_ptr<WebSocketRuntime> runtime;
    WebSocketTarget target;
    std::weak_ptr<WebSocket> owner;
    std::unique_ptr<Streams> streams;
    std::atomic<bool> abandoned{false};
    bool open = false;
    bool writing = false;
    bool ended = false;
    struct Outgoing {
        enum class Kind { Text, Binary, Close } What;
        std::string Payload;
        int Code = 0;
    };
    std::vector<Outgoing> queue;
};

} // namespace net::detail
