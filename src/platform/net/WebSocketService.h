#pragma once
// net::WebSocketService: the engine subsystem behind net::WebSocket — one I/O thread running
// an asio io_context for every connection, and the TLS trust (system store plus the
// settings' ExtraCaCertificates, read when the service is created). Destroying the engine
// stops the I/O thread and joins it; reports still queued for the main thread are dropped.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace net {

namespace detail {
struct WebSocketRuntime;
}

class WebSocketService : public engine::EngineSubsystem {
public:
    explicit WebSocketService(engine::Engine& _engine);
    ~WebSocketService() override;

    static WebSocketService& Current();  // of the current engine

    // Replaces the extra trusted CA files for connections created afterwards.
    void SetExtraCaCertificates(std::vector<std::string> _pemFiles);

    const std::shared_ptr<detail::WebSocketRuntime>& Runtime() const { return runtime; }

private:
    std::shared_ptr<detail::WebSocketRuntime> runtime;
};

} // namespace net
