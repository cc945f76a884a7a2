#pragma once
// TesselServer: puts tessel-server together — data folder, database (seeded when asked or
// when empty), signing secret, TLS files, routes — and serves until Stop(). Create() does
// all the checks that can refuse a start (bad seed, empty database, unusable data
// folder) before anything listens. Run() binds, starts the WebSocket echo endpoint, writes
// the start lines ("listening URL", "ca FILE" or "ca none" with --http, "websocket URL") to
// _announce, flushes it, and serves on cpp-httplib's worker threads until Stop() (callable
// from any thread).
#include <memory>
#include <ostream>

#include "ServerOptions.h"
#include "platform/engine/Result.h"

namespace tessel_server {

class TesselServer {
public:
    static engine::Result<std::unique_ptr<TesselServer>> Create(const ServerOptions& _options);
    ~TesselServer();

    // 0 after Stop(), 1 when the address cannot be bound.
    int Run(std::ostream& _announce);
    void Stop();

private:
    struct Impl;
    explicit TesselServer(std::unique_ptr<Impl> _impl);
    std::unique_ptr<Impl> impl;
};

} // namespace tessel_server
