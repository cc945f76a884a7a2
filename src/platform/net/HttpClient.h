#pragma once
// http::Client: the engine's HTTP client — libcurl's multi interface on one I/O thread,
// completions posted to the main-thread queue. An engine subsystem: created on first use
// (Client::Current()), destroyed with the engine; requests still in flight then end
// without callbacks. TLS always verifies the peer against the system CA store plus the
// extra CA certificates of the settings (ExtraCaCertificates); an unknown CA is an Error.
// A small in-memory response cache serves GET requests that do not disable it
// (revalidated with ETag / Last-Modified, fresh within Cache-Control max-age; a 304 on
// revalidation reaches the caller as the cached 200 with FromCache set).
// Threading: every method on the main thread; Send never blocks (a fresh cache hit is also
// delivered later, from the main-thread queue). Abort and a completion arriving from the I/O
// thread are ordered on the main thread: whichever is handled first wins, the callback runs
// once. Timeouts are real time. Redirects (http and https only) are followed, at most 10,
// never from https to http, and for a request with a credential header only on its own
// scheme, host and port; a refused redirect ends the request as Error.
// Request headers named in IsSecretHeader (passport, Authorization, cookies, names ending in
// "key") never reach a log, not even the trace.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/WebRequest.h"

namespace http {

class Client : public engine::EngineSubsystem {
public:
    explicit Client(engine::Engine& _engine);
    ~Client() override;

    static Client& Current();  // of the current engine

    // Precondition: the request was never sent, its URL is an absolute http or https URL, and
    // form fields or a raw body go with POST, PUT, PATCH or DELETE only.
    void Send(const std::shared_ptr<Request>& _request);
    void Abort(Request& _request);

    // For work that already runs on a worker thread. Main thread: checks _request as Send does
    // and takes its method, URL, headers, body, timeouts and the client's trusted CAs (same
    // TLS and redirect rules). The returned function runs that transfer to its end on the
    // thread that calls it, blocking it, on a transfer thread of its own, and reports it as
    // WebRequest does. _request itself is not sent, its state and callback stay untouched;
    // neither cached nor traced. When the client is destroyed (with the engine, before the
    // engine's workers are joined), transfers still running end as Aborted ("Request aborted"),
    // and so do those started afterwards.
    std::function<WebResult()> PrepareBlocking(const Request& _request) const;

    double DefaultConnectTimeout() const;  // seconds; 10 until changed
    void SetDefaultConnectTimeout(double _seconds);
    size_t InFlight() const;
    // For stepped runs that must not depend on the network's speed (docs/viewer.md): blocks
    // until every transfer sent so far has ended and its completion waits in the main-thread
    // queue, so the next frame's drain delivers it. A transfer is waited for at most
    // _limitSeconds of real time after it was sent; one that takes longer arrives whenever it
    // does (false). Aborted requests and cache hits are not waited for.
    bool WaitForTransfers(double _limitSeconds);

    // Logs each request (method, URL, headers with secret values hidden) and its outcome.
    void SetTraceEnabled(bool _enabled);
    static bool IsSecretHeader(std::string_view _name);

    // Extra trusted CA certificates (PEM files) besides the system store
    // (/etc/ssl/certs/ca-certificates.crt), normally from the settings at creation. Applies to
    // requests sent afterwards; an unreadable file is skipped with a warning.
    void SetExtraCaCertificates(std::vector<std::string> _pemFiles);
    void ClearCache();
    size_t CachedResponses() const;

private:
    static void CheckSendable(const Request& _request, const char* _where);
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace http
