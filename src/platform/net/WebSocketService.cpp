/*
 * Owns the I/O thread and the extra CA text for WebSocket sessions, both kept in a runtime object
 * that the sessions are given. The constructor fills the runtime before it starts the thread. The
 * destructor depends on its order: detach the main-thread queue, post the shutdown of the live
 * sessions, release the work guard, then join.
 */
#include "platform/net/WebSocketService.h"

#include <fstream>
#include <sstream>

#include <boost/asio/post.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/net/detail/WebSocketSession.h"
#include "platform/settings/Settings.h"

namespace net {

WebSocketService::WebSocketService(engine::Engine& _engine) : runtime(std::make_shared<detail::WebSocketRuntime>()) {
    engine::RequireMainThread("net::WebSocketService");
    runtime->Queue = &_engine.GetQueue();
    SetExtraCaCertificates(settings::Settings::Current().GetList("ExtraCaCertificates"));
    runtime->Thread = std::thread([io = &runtime->Io] { io->run(); });
}

WebSocketService::~WebSocketService() {
    {
        std::lock_guard lock(runtime->Mutex);
        runtime->Queue = nullptr;
        runtime->Stopping = true;
    }
    // Closing every socket ends their pending operations; the thread then runs out of work.
    boost::asio::post(runtime->Io, [runtime = runtime.get()] {
        // The raw runtime pointer stays valid because the destructor joins the thread before it
        // lets go of the runtime. Strong references are collected under the lock, and Shutdown
        // runs after it is released.
        std::vector<std::shared_ptr<detail::WebSocketSession>> live;
        {
            std::lock_guard lock(runtime->Mutex);
            for (auto& weak : runtime->Sessions)
                if (auto session = weak.lock()) live.push_back(std::move(session));
            runtime->Sessions.clear();
        }
        for (auto& session : live) session->Shutdown();
    });
    // This has to follow the post: released earlier, run() could return before the shutdown
    // handler was queued.
    runtime->Work.reset();
    if (runtime->Thread.joinable()) runtime->Thread.join();
}

WebSocketService& WebSocketService::Current() { return engine::Engine::Current().GetSubsystem<WebSocketService>(); }

void WebSocketService::SetExtraCaCertificates(std::vector<std::string> _pemFiles) {
    std::string bundle;
    for (const std::string& file : _pemFiles) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        // An empty file counts as unreadable; it is skipped with a warning and the others still
        // load.
        if (!in || text.str().empty()) {
            engine::Log::Warning("WebSocket: cannot read the CA certificate file " + file);
            continue;
        }
        bundle += text.str();
        // Separates two files when the first lacks a final newline.
        bundle += "\n";
    }
    std::lock_guard lock(runtime->Mutex);
    runtime->CaBundle = std::move(bundle);
}

} // namespace net
