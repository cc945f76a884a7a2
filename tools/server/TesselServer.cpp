/*
 * Builds the server in two stages around one Impl. Create prepares everything that needs no
 * listening socket, from the data folder to the HTTP or HTTPS server object, and turns each
 * problem into a failure text. Run then binds, works out the public URLs from the real port,
 * registers the routes, starts the echo endpoint and blocks in the accept loop. Stop may come from
 * another thread at any moment, even before Run; it meets Run through StopRequested and
 * WakeSocket, both under StopMutex.
 */
#include "TesselServer.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <system_error>

#include "AnalyticsRoutes.h"
#include "ApiRoutes.h"
#include "ContentRoutes.h"
#include "Database.h"
#include "EchoSocketServer.h"
#include "Faults.h"
#include "PageRoutes.h"
#include "Passport.h"
#include "Seed.h"
#include "ServerContext.h"
#include "platform/engine/Log.h"
#include "platform/net/CertificateAuthority.h"

namespace tessel_server {

namespace fs = std::filesystem;

struct TesselServer::Impl {
    explicit Impl(const ServerOptions& _options) : Options(_options), FaultInjection(_options.Faults) {}
    // A copy, so the caller's options need not outlive the server.
    ServerOptions Options;
    std::unique_ptr<Database> Db;
    std::unique_ptr<Passport> Passports;
    std::optional<net::TlsFiles> Tls;
    Faults FaultInjection;
    std::unique_ptr<httplib::Server> Http;
    // Holds references to *Db and *Passports. Those are declared earlier and therefore destroyed
    // later, so keep this order.
    std::unique_ptr<ServerContext> Context;
    EchoSocketServer Echo;  // Run's thread only

    // Stopping never closes the listening socket from another thread (that races the
    // socket's creation and its use by the accept loop): Stop() shuts down a duplicate of
    // it, the accept loop then fails and closes the socket on its own thread.
    std::mutex StopMutex;
    int ListeningSocket = -1;  // the last socket cpp-httplib bound; Run's thread only
    int WakeSocket = -1;       // a dup of it while Run serves; guarded by StopMutex
    // Set by Stop and not cleared again, so a stop that arrives before Run still holds when Run
    // gets there.
    bool StopRequested = false;
};

TesselServer::TesselServer(std::unique_ptr<Impl> _impl) : impl(std::move(_impl)) {}
TesselServer::~TesselServer() = default;

// The order of steps matters: the folder comes first because database, secret and certificates
// live in it. The failures returned here end in main's exit code 2.
engine::Result<std::unique_ptr<TesselServer>> TesselServer::Create(const ServerOptions& _options) {
    using R = engine::Result<std::unique_ptr<TesselServer>>;
    auto impl = std::make_unique<Impl>(_options);
    const fs::path& data = _options.DataFolder;

    std::error_code error;
    fs::create_directories(data, error);
    if (error) return R::Failure("cannot create the data folder " + data.string() + ": " + error.message());
    ::chmod(data.c_str(), 0700);

    // The seed is checked before the database is touched, so a bad file changes nothing.
    std::optional<SeedData> seed;
    if (!_options.SeedFile.empty()) {
        auto loaded = SeedData::Load(_options.SeedFile.string());
        if (!loaded) return R::Failure("seed refused: " + loaded.Error());
        seed = std::move(loaded).Value();
    }
    auto db = Database::Open(data / "tessel-server.db");
    if (!db) return R::Failure(db.Error());
    impl->Db = std::move(db).Value();
    // Exceptions from the catalog calls become a failure text here, so callers have only the
    // Result to check.
    try {
        if (seed) {
            impl->Db->ReplaceCatalog(*seed, fs::absolute(_options.SeedFile).string(), int64_t(std::time(nullptr)));
            engine::Log::Info("tessel-server: catalog seeded from " + _options.SeedFile.string());
        } else if (!impl->Db->HasCatalog()) {
            return R::Failure("the database in " + data.string() + " is empty: start once with --seed FILE");
        }
    } catch (const std::exception& failure) {
        return R::Failure(failure.what());
    }

    auto secret = Passport::LoadOrCreateSecret(data / "jwt-secret");
    if (!secret) return R::Failure(secret.Error());
    impl->Passports = std::make_unique<Passport>(std::move(secret).Value());

    if (!_options.PlainHttp) {
        auto tls = net::CertificateAuthority::Ensure(data / "tls");
        if (!tls) return R::Failure(tls.Error());
        impl->Tls = std::move(tls).Value();
    }
    if (!_options.ContentFolder.empty() && !fs::is_directory(_options.ContentFolder, error))
        return R::Failure("--content " + _options.ContentFolder.string() + " is not a folder");

    // SSLServer derives from httplib::Server, so Run handles both kinds through one pointer. Its
    // constructor cannot return an error, which is why is_valid is asked before the object is
    // kept.
    if (impl->Tls) {
        auto https = std::make_unique<httplib::SSLServer>(impl->Tls->ServerCertificate.c_str(), impl->Tls->ServerKey.c_str());
        if (!https->is_valid())
            return R::Failure("the TLS certificate in " + impl->Tls->ServerCertificate.parent_path().string() +
                              " cannot be used");
        impl->Http = std::move(https);
    } else {
        impl->Http = std::make_unique<httplib::Server>();
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return R::Success(std::unique_ptr<TesselServer>(new TesselServer(std::move(impl))));
}

int TesselServer::Run(std::ostream& _announce) {
    Impl& s = *impl;
    httplib::Server& http = *s.Http;

    if (!IsLoopbackHost(s.Options.Host))
        engine::Log::Warning("tessel-server: listening on " + s.Options.Host + ", outside loopback");
    // Setting this callback replaces the library's default one, so the defaults are applied by
    // hand. The library calls it for each socket it creates while trying addresses; the last one
    // seen is the one that got bound.
    http.set_socket_options([&s](socket_t _socket) {
        httplib::default_socket_options(_socket);
        s.ListeningSocket = _socket;
    });
    // Port 0 lets the system choose, and the call returns the chosen port or a negative number on
    // failure. A fixed port that cannot be bound is turned into -1, so one check covers both
    // cases.
    int port = s.Options.Port == 0 ? http.bind_to_any_port(s.Options.Host) : s.Options.Port;
    if (s.Options.Port != 0 && !http.bind_to_port(s.Options.Host, port)) port = -1;
    if (port <= 0) {
        engine::Log::Error("tessel-server: cannot listen on " + s.Options.Host + ":" + std::to_string(s.Options.Port));
        return 1;
    }
    {
        // Flag and descriptor are handled under the same lock as in Stop. Either Stop finds
        // WakeSocket set and shuts it down, or this block finds StopRequested set and does it; no
        // stop falls between the two.
        std::lock_guard lock(s.StopMutex);
        s.WakeSocket = ::dup(s.ListeningSocket);
        if (s.WakeSocket < 0) {
            engine::Log::Error("tessel-server: cannot listen on " + s.Options.Host + ":" + std::to_string(port));
            return 1;
        }
        if (s.StopRequested) ::shutdown(s.WakeSocket, SHUT_RDWR);  // stopped while starting: serve nothing
    }

    std::string host = s.Options.Host.find(':') != std::string::npos ? "[" + s.Options.Host + "]" : s.Options.Host;
    std::string origin = std::string(s.Tls ? "https://" : "http://") + host + ":" + std::to_string(port);
    std::string contentUrl = s.Options.ContentUrl.empty() ? origin + "/content" : s.Options.ContentUrl;

    s.Context = std::make_unique<ServerContext>(ServerContext{*s.Db, *s.Passports, contentUrl});

    // Request bodies are limited to 1 MiB (1048576 bytes).
    http.set_payload_max_length(1 << 20);
    // Paths only: queries and forms stay out of the log, and tokens travel in a header.
    http.set_logger([](const httplib::Request& _request, const httplib::Response& _response) {
        engine::Log::Info(_request.method + " " + _request.path + " " + std::to_string(_response.status));
    });
    // The client gets a fixed text, while the exception's own message goes to the log only.
    http.set_exception_handler([](const httplib::Request& _request, httplib::Response& _response, std::exception_ptr _error) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(_error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        engine::Log::Error("tessel-server: " + _request.path + ": " + what);
        _response.status = 500;
        _response.set_content("server error\n", "text/plain; charset=utf-8");
    });
    ApiRoutes::Register(http, *s.Context, s.FaultInjection);
    AnalyticsRoutes::Register(http, *s.Context, s.FaultInjection);
    ContentRoutes::Register(http, s.Options.ContentFolder, s.FaultInjection);
    PageRoutes::Register(http);

    std::string echoError;
    if (!s.Echo.Start(s.Options.Host, s.Options.WebSocketPort, s.Tls, echoError)) {
        engine::Log::Error("tessel-server: " + echoError);
        std::lock_guard lock(s.StopMutex);
        ::close(s.WakeSocket);
        s.WakeSocket = -1;
        return 1;
    }

    // Written only after both ports are bound, so the lines carry real port numbers even where 0
    // was asked for. The flush matters when stdout is a pipe, since a waiting reader would
    // otherwise see nothing.
    _announce << "listening " << origin << "\n";
    _announce << "ca " << (s.Tls ? fs::absolute(s.Tls->CaCertificate).string() : std::string("none")) << "\n";
    _announce << "websocket " << (s.Tls ? "wss://" : "ws://") << host << ":" << s.Echo.Port() << "/echo\n";
    _announce.flush();
    engine::Log::Info("tessel-server: content URLs under " + contentUrl + (s.Options.Faults ? ", fault injection on" : ""));

    // Blocks until the accept loop ends. A shutdown through WakeSocket can make it report failure,
    // so StopRequested also counts as a clean end below.
    bool served = http.listen_after_bind();
    s.Echo.Stop();
    std::lock_guard lock(s.StopMutex);
    ::close(s.WakeSocket);
    // Reset under the lock, so a late Stop cannot shut down a descriptor number that has since
    // been reused.
    s.WakeSocket = -1;
    return served || s.StopRequested ? 0 : 1;
}

void TesselServer::Stop() {
    impl->FaultInjection.Stop();
    std::lock_guard lock(impl->StopMutex);
    impl->StopRequested = true;
    // The duplicate refers to the same socket as the listening one, so shutting it down ends the
    // accept loop while the original descriptor stays open for its own thread to close.
    if (impl->WakeSocket >= 0) ::shutdown(impl->WakeSocket, SHUT_RDWR);
}

} // namespace tessel_server
