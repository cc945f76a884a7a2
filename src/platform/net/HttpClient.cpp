/*
 * Requests enter through Send, which checks them, files them in inFlight under a fresh id and
 * either queues a cached answer or hands a job to the worker. The worker's thread reports back by
 * posting closures to the main-thread queue, where Complete or ServeFromCache takes the entry out,
 * sets the final state and calls the callback. Whoever removes the inFlight entry owns the ending,
 * so a late completion after Abort finds nothing and does nothing. PrepareBlocking bypasses that
 * table and the cache: it snapshots a job on the main thread and runs it on a private worker, tied
 * to the client only by the shared BlockingTransfers.
 */
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <set>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include <curl/curl.h>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/net/detail/CurlWorker.h"
#include "platform/net/detail/HttpText.h"
#include "platform/net/detail/ResponseCache.h"
#include "platform/settings/Settings.h"

namespace http {

namespace {

constexpr const char* SystemCaFile = "/etc/ssl/certs/ca-certificates.crt";
constexpr double InitialConnectTimeout = 10.0;

bool IsAbsoluteHttpUrl(const std::string& _url) {
    CURLU* url = curl_url();
    bool ok = curl_url_set(url, CURLUPART_URL, _url.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    ok = ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
         && curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK
         && (detail::EqualsIgnoreCase(scheme, "http") || detail::EqualsIgnoreCase(scheme, "https")) && host[0] != '\0';
    // Both strings are allocated by libcurl and must go back through curl_free, which accepts null
    // when an earlier step failed.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(url);
    return ok;
}

bool HasHeader(const std::vector<Header>& _headers, std::string_view _name) {
    return std::any_of(_headers.begin(), _headers.end(),
                       [&](const Header& _h) { return detail::EqualsIgnoreCase(_h.Name, _name); });
}

// Builds the header list for the trace, as in "Accept: text/html, Authorization: <hidden>". Values
// are masked here, so log code should print headers through this function rather than directly.
std::string DescribeHeaders(const std::vector<Header>& _headers) {
    std::string text;
    for (const Header& header : _headers) {
        if (!text.empty()) text += ", ";
        text += header.Name;
        text += ": ";
        text += detail::IsSecretHeader(header.Name) ? std::string("<hidden>") : header.Value;
    }
    return text;
}

// A URL as logs and messages show it: without query and fragment, where service credentials
// and tokens travel.
std::string Shown(const std::string& _url) { return _url.substr(0, _url.find_first_of("?#")); }

// Returns nullopt when the file cannot be opened or reading breaks off; an empty file gives an
// empty string, which callers treat as read.
std::optional<std::string> ReadFile(const std::string& _path) {
    std::ifstream in(_path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// The end of one blocking transfer: its outcome, or aborted when the client went first.
struct BlockingOutcome {
    std::mutex Mutex;
    std::condition_variable Ended;
    std::optional<detail::TransferOutcome> Out;
    bool Aborted = false;

    // Runs on the transfer thread. An outcome arriving after Abort is discarded, because the
    // waiting caller may already have been released with the aborted result.
    void Settle(detail::TransferOutcome _out) {
        std::lock_guard lock(Mutex);
        if (!Aborted && !Out) Out = std::move(_out);
        Ended.notify_all();
    }
    void Abort() {
        std::lock_guard lock(Mutex);
        if (!Out) Aborted = true;
        Ended.notify_all();
    }
    // The predicate is tested before sleeping, so an outcome settled before the caller gets here
    // is not missed, and spurious wake-ups go back to waiting.
    void Wait() {
        std::unique_lock lock(Mutex);
        Ended.wait(lock, [&] { return Aborted || Out.has_value(); });
    }
};

// The blocking transfers running, so that the client's end aborts them: the engine joins its
// workers only after its subsystems are gone, and a transfer without a timeout may never end.
struct BlockingTransfers {
    // Guards Closed and Running together. Close takes an outcome's own mutex while holding this
    // one, so code holding an outcome's mutex must not call Add or Remove, or the two could
    // deadlock.
    std::mutex Mutex;
    bool Closed = false;
    std::set<BlockingOutcome*> Running;

    // False means the client has already ended and the transfer must not start. Checking Closed
    // and inserting under one lock leaves no gap in which Close could overlook a new transfer.
    bool Add(BlockingOutcome* _outcome) {
        std::lock_guard lock(Mutex);
        if (Closed) return false;
        Running.insert(_outcome);
        return true;
    }
    // Must happen before the outcome is destroyed, since Running holds plain pointers to objects
    // on the callers' stacks.
    void Remove(BlockingOutcome* _outcome) {
        std::lock_guard lock(Mutex);
        Running.erase(_outcome);
    }
    void Close() {
        std::lock_guard lock(Mutex);
        Closed = true;
        for (BlockingOutcome* outcome : Running) outcome->Abort();
    }
};

WebResult AbortedResult() {
    WebResult result;
    result.FinalState = State::Aborted;
    result.Error = "Request aborted";
    return result;
}

} // namespace

// Shared by Send and PrepareBlocking, with _where naming the entry point in the message. A GET
// with one form field throws, and so does a HEAD with an empty raw body, because hasRawBody counts
// rather than the body's length.
void Client::CheckSendable(const Request& _request, const char* _where) {
    if (!IsAbsoluteHttpUrl(_request.url))
        throw engine::PreconditionError(std::string(_where) + ": \"" + Shown(_request.url) + "\" is not an absolute http or https URL");
    bool carriesBody = _request.method != Method::Get && _request.method != Method::Head;
    if (!carriesBody && (_request.hasRawBody || !_request.fields.empty()))
        throw engine::PreconditionError(std::string(_where) + ": a " + std::string(ToString(_request.method)) + " request to " +
                                        Shown(_request.url) + " cannot carry form fields or a body; use POST");
}

struct Client::Impl {
    // What the client must remember between Send and the ending. The timeouts are copied at Send,
    // so Complete judges a timeout by the limits the transfer really ran with, even if the
    // request's options were changed since.
    struct Pending {
        std::shared_ptr<Request> Owner;
        std::string CacheKey;                                      // "" when the cache is not used
        std::shared_ptr<const detail::ResponseCache::Entry> Cached;  // revalidated, or served fresh
        bool ServeFresh = false;
        double Timeout = 0.0;
        double ConnectTimeout = 0.0;
    };

    explicit Impl(engine::MainThreadQueue& _queue) : queue(_queue) {}

    engine::MainThreadQueue& queue;
    // Closures posted to the queue may run after the client is gone (the engine drains its
    // queue once more at shut-down); they check this first. Main thread only.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Main thread only, hence without a lock. An entry stays until its ending is handled, so it
    // outlasts the one in transfers while a completion waits in the queue.
    std::unordered_map<uint64_t, Pending> inFlight;
    // Starts at 1 because an unsent request has transferId 0, which therefore never matches an
    // entry.
    uint64_t nextId = 1;
    detail::ResponseCache cache;
    // At most one of caBundle and caFile is in use: the bundle when extra certificates are
    // configured, otherwise the path of the system store. Jobs share the bundle, so replacing it
    // leaves running transfers with the one they started with.
    std::shared_ptr<const std::string> caBundle;
    std::string caFile;
    double defaultConnectTimeout = InitialConnectTimeout;
    bool trace = false;
    std::unique_ptr<detail::CurlWorker> worker;
    std::shared_ptr<BlockingTransfers> blocking = std::make_shared<BlockingTransfers>();
    // Transfers handed to the I/O thread whose outcome is not posted yet, with when they were
    // sent (WaitForTransfers).
    std::mutex transfersMutex;
    std::condition_variable transferPosted;
    std::unordered_map<uint64_t, std::chrono::steady_clock::time_point> transfers;

    // Called from the I/O thread after an outcome and from the main thread by Abort. Both may
    // happen for one id; the second erase then finds nothing.
    void TransferEnded(uint64_t _id) {
        std::lock_guard lock(transfersMutex);
        transfers.erase(_id);
        transferPosted.notify_all();
    }

    detail::TransferJob JobFor(const Request& _request, double _timeout, double _connectTimeout) const;
    void StartTransfer(uint64_t _id, Pending& _pending);
    void Complete(detail::TransferOutcome& _outcome);
    void ServeFromCache(uint64_t _id);
    void Deliver(const std::shared_ptr<Request>& _request);
    void Post(std::function<void(Impl&)> _work) {
        // The closure holds its own share of the flag, so it can test it even after Impl is
        // destroyed; this is touched only once the flag has proved true.
        queue.Post([life = alive, this, work = std::move(_work)] {
            if (*life) work(*this);
        });
    }
};

Client::Client(engine::Engine& _engine) : impl(std::make_unique<Impl>(_engine.GetQueue())) {
    // Sets up the trusted CAs before any request can be sent. This call also demands the main
    // thread, so the client can only be constructed there.
    SetExtraCaCertificates(settings::Settings::Current().GetList("ExtraCaCertificates"));
    // The worker's callbacks keep this plain pointer. That holds because the destructor joins the
    // worker while Impl still exists.
    Impl* state = impl.get();
    impl->worker = std::make_unique<detail::CurlWorker>(
        [state](detail::TransferOutcome _outcome) {
            // Read before the move below, since the id is still needed for TransferEnded
            // afterwards.
            const uint64_t id = _outcome.Id;
            // The queue takes a std::function, whose closure must be copyable; sharing the outcome
            // lets the closure be copied without copying the body, and still lets Complete move
            // the reply out.
            auto outcome = std::make_shared<detail::TransferOutcome>(std::move(_outcome));
            state->Post([outcome](Impl& _impl) { _impl.Complete(*outcome); });
            state->TransferEnded(id);  // after the post: a waiter then finds it queued
        },
        [state](uint64_t _id, uint64_t _received, uint64_t _total) {
            state->Post([_id, _received, _total](Impl& _impl) {
                // Progress is looked up by id rather than by request pointer, so a report that
                // arrives after an abort or the ending is simply dropped.
                auto it = _impl.inFlight.find(_id);
                if (it == _impl.inFlight.end()) return;
                it->second.Owner->downloadedBytes = _received;
                it->second.Owner->downloadTotal = _total;
            });
        });
}

// The order matters: clearing the flag first turns closures still in the queue into no-ops,
// blocking callers are then released, and the worker is joined before the state its callbacks use
// goes away. Requests in flight are dropped without a callback and keep the state Processing.
Client::~Client() {
    *impl->alive = false;
    impl->blocking->Close();
    impl->worker.reset();  // joins the I/O thread; nothing is reported any more
    impl->inFlight.clear();
}

Client& Client::Current() {
    engine::RequireMainThread("http::Client::Current");
    return engine::Engine::Current().GetSubsystem<Client>();
}

void Client::Send(const std::shared_ptr<Request>& _request) {
    engine::RequireMainThread("http::Client::Send");
    if (!_request) throw engine::PreconditionError("http::Client::Send: the request is null");
    Request& request = *_request;
    if (request.state != State::Initial)
        throw engine::PreconditionError("http::Client::Send: the request to " + Shown(request.url) +
                                        " was already sent; create a new request");
    // All checks come before the first change to the request, so one rejected here is still
    // Initial and can be corrected and sent.
    CheckSendable(request, "http::Client::Send");

    uint64_t id = impl->nextId++;
    request.transferId = id;
    request.state = State::Processing;
    request.response.reset();
    request.exceptionMessage.clear();
    request.failureText.clear();
    request.downloadedBytes = 0;
    request.downloadTotal = 0;

    Impl::Pending pending;
    pending.Owner = _request;
    pending.Timeout = request.timeout;
    pending.ConnectTimeout = request.connectTimeout > 0.0 ? request.connectTimeout : impl->defaultConnectTimeout;
    // An empty key switches off both lookup and storing. A request with a sink gets none, as its
    // body is not collected in the response.
    if (!request.bodySink) pending.CacheKey = detail::ResponseCache::KeyFor(request);
    if (!pending.CacheKey.empty()) pending.Cached = impl->cache.Find(pending.CacheKey);
    // Three cases follow: a fresh entry is answered without a transfer, a stale one with
    // validators is revalidated, and any other goes out as a plain request.
    if (pending.Cached && detail::ResponseCache::IsFresh(*pending.Cached, detail::ResponseCache::Clock::now())) {
        pending.ServeFresh = true;
        impl->inFlight.emplace(id, std::move(pending));
        // Posted rather than called, so the callback never runs inside Send and the caller can
        // finish its own setup first.
        impl->Post([id](Impl& _impl) { _impl.ServeFromCache(id); });
        if (impl->trace) engine::Log::Info("HTTP " + std::string(ToString(request.method)) + " " + Shown(request.url) + " (cached)");
        return;
    }
    // Without an ETag or Last-Modified there is nothing to ask the server about. Keeping the entry
    // would make Complete treat a 304 as a revalidation that was never requested.
    if (pending.Cached && !detail::ResponseCache::HasValidators(*pending.Cached)) pending.Cached.reset();
    auto [it, inserted] = impl->inFlight.emplace(id, std::move(pending));
    impl->StartTransfer(id, it->second);
}

// Copies what the transfer needs, so the worker does not read the Request while the main thread
// may change it; only the CA bundle and the sink are shared. Used by StartTransfer and
// PrepareBlocking, which keeps the body rules the same for both.
detail::TransferJob Client::Impl::JobFor(const Request& _request, double _timeout, double _connectTimeout) const {
    const Request& request = _request;
    detail::TransferJob job;
    job.Verb = request.method;
    job.Url = request.url;
    job.Headers = request.headers;
    // A raw body wins over form fields. Without one, a POST gets a form body even when it has no
    // fields, while a PUT, PATCH or DELETE without fields is sent with no body. A Content-Type set
    // by the caller is kept.
    if (request.hasRawBody) {
        job.HasBody = true;
        job.Body = request.rawBody;
        if (!request.rawContentType.empty() && !HasHeader(job.Headers, "Content-Type"))
            job.Headers.push_back({"Content-Type", request.rawContentType});
    } else if (!request.fields.empty() || request.method == Method::Post) {
        job.HasBody = true;
        job.Body = detail::FormEncode(request.fields);
        if (!HasHeader(job.Headers, "Content-Type"))
            job.Headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    }
    job.Timeout = _timeout;
    job.ConnectTimeout = _connectTimeout;
    job.CaBundle = caBundle;
    job.CaFile = caFile;
    job.Sink = request.bodySink;
    return job;
}

void Client::Impl::StartTransfer(uint64_t _id, Pending& _pending) {
    detail::TransferJob job = JobFor(*_pending.Owner, _pending.Timeout, _pending.ConnectTimeout);
    job.Id = _id;
    // The validators go into the job's copy of the headers, so the request's own list stays as the
    // caller built it.
    if (_pending.Cached) detail::ResponseCache::AddValidators(*_pending.Cached, job.Headers);
    if (trace) {
        std::string line = "HTTP " + std::string(ToString(job.Verb)) + " " + Shown(job.Url);
        if (!job.Headers.empty()) line += " [" + DescribeHeaders(job.Headers) + "]";
        engine::Log::Info(line);
    }
    {
        // Recorded before Start: a very quick transfer could otherwise end first, and its entry,
        // added afterwards, would never be erased and would make WaitForTransfers wait in vain.
        std::lock_guard lock(transfersMutex);
        transfers[_id] = std::chrono::steady_clock::now();
    }
    worker->Start(std::move(job));
}

void Client::Impl::Complete(detail::TransferOutcome& _outcome) {
    auto it = inFlight.find(_outcome.Id);
    if (it == inFlight.end()) return;  // aborted first
    Pending pending = std::move(it->second);
    // Removed before the callback runs, as the callback may send new requests and change the
    // table. The local pending keeps the request alive until Deliver returns.
    inFlight.erase(it);
    Request& request = *pending.Owner;

    if (_outcome.CurlCode == CURLE_OK) {
        auto now = detail::ResponseCache::Clock::now();
        auto response = std::make_unique<Response>();
        // Only a 304 to our own validators is replaced by the cached reply; one answering a
        // request without a cached entry reaches the caller as a 304.
        if (pending.Cached && _outcome.Reply.StatusCode == 304) {
            // Revalidated: the cached body stands (also when the cache was switched off after Send:
            // the caller did not ask for a bodiless 304).
            *response = cache.Revalidated(pending.CacheKey, *pending.Cached, _outcome.Reply, now);
        } else {
            *response = std::move(_outcome.Reply);
            if (!pending.CacheKey.empty() && !request.disableCache) cache.Store(pending.CacheKey, *response, now);
        }
        // With a sink the body is empty and the streamed count supplies the size: an empty Body
        // and 5000 streamed bytes give 5000. The total is then raised to at least that, which also
        // fills in an unknown total of 0.
        request.downloadedBytes = std::max<uint64_t>(response->Body.size(), _outcome.StreamedBytes);
        request.downloadTotal = std::max<uint64_t>(request.downloadTotal, request.downloadedBytes);
        request.response = std::move(response);
        request.state = State::Finished;
    } else if (_outcome.TimedOut) {
        // The connect phase ran out when the connection never came up and the connect timeout,
        // not a shorter overall timeout, was the limit that applied to it.
        bool connectLimited = pending.Timeout <= 0.0 || pending.ConnectTimeout <= pending.Timeout;
        // With a connect timeout of 10 and an overall one of 30, a connection that never came up
        // ends as ConnectionTimedOut; with an overall one of 5 it is TimedOut, as that limit
        // struck first. An overall timeout of 0 sets no limit, so the connect timeout applies.
        request.state = (!_outcome.Connected && connectLimited) ? State::ConnectionTimedOut : State::TimedOut;
        request.failureText = _outcome.ErrorText;
    } else {
        request.state = State::Error;
        request.exceptionMessage = _outcome.ErrorText;
        request.failureText = _outcome.ErrorText;
    }
    if (trace) {
        std::string line = "HTTP " + std::string(ToString(request.method)) + " " + Shown(request.url) + ": ";
        if (request.response)
            line += std::to_string(request.response->StatusCode) + " " + request.response->Reason + ", " +
                    std::to_string(request.downloadedBytes) + " bytes" + (request.response->FromCache ? " (cached)" : "");
        else
            line += std::string(ToString(request.state)) + " " + request.failureText;
        engine::Log::Info(line);
    }
    Deliver(pending.Owner);
}

// The second half of a fresh cache hit, run from the queue. The pending entry shares ownership of
// the cached reply, so clearing the cache in between does not take it away.
void Client::Impl::ServeFromCache(uint64_t _id) {
    auto it = inFlight.find(_id);
    if (it == inFlight.end()) return;  // aborted first
    if (it->second.Owner->disableCache) {
        // Switched off after Send: go to the server after all.
        it->second.Cached.reset();
        it->second.CacheKey.clear();
        it->second.ServeFresh = false;
        // The entry keeps its id and from here counts as a real transfer, so Abort will cancel it
        // at the worker.
        StartTransfer(_id, it->second);
        return;
    }
    Pending pending = std::move(it->second);
    inFlight.erase(it);
    Request& request = *pending.Owner;
    // The caller gets a copy, so the shared entry stays unchanged and is not marked FromCache
    // itself.
    request.response = std::make_unique<Response>(pending.Cached->Stored);
    request.response->FromCache = true;
    request.downloadedBytes = request.downloadTotal = request.response->Body.size();
    request.state = State::Finished;
    Deliver(pending.Owner);
}

// Expects the final state and texts to be set and the entry to be out of inFlight. The response
// pointer is null for endings other than Finished, because Send resets it and only success fills
// it.
void Client::Impl::Deliver(const std::shared_ptr<Request>& _request) {
    // A copy: the callback may replace its own callback or drop the last other reference.
    Request::Callback callback = _request->onFinished;
    if (callback) callback(*_request, _request->response.get());
}

void Client::Abort(Request& _request) {
    engine::RequireMainThread("http::Client::Abort");
    auto it = impl->inFlight.find(_request.transferId);
    // Comparing the owner as well as the id makes sure the entry belongs to this very request.
    // Unsent and ended requests leave here unchanged.
    if (it == impl->inFlight.end() || it->second.Owner.get() != &_request) return;
    // Taken out before the erase, which could otherwise destroy the last reference and leave
    // _request dangling for the lines below.
    std::shared_ptr<Request> owner = std::move(it->second.Owner);
    bool transferring = !it->second.ServeFresh;
    impl->inFlight.erase(it);
    // A fresh cache hit never reached the worker, so there is nothing to cancel. For a transfer,
    // TransferEnded releases the waiting record at once instead of relying on a report from the
    // cancelled job.
    if (transferring) {
        impl->worker->Cancel(_request.transferId);
        impl->TransferEnded(_request.transferId);
    }
    _request.state = State::Aborted;
    _request.failureText = "Request aborted";
    if (impl->trace) engine::Log::Info("HTTP " + std::string(ToString(_request.method)) + " " + Shown(_request.url) + ": Aborted");
    impl->Deliver(owner);
}

double Client::DefaultConnectTimeout() const { return impl->defaultConnectTimeout; }

void Client::SetDefaultConnectTimeout(double _seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(_seconds > 0.0)) throw engine::PreconditionError("http::Client::SetDefaultConnectTimeout: seconds must be > 0");
    impl->defaultConnectTimeout = _seconds;
}

size_t Client::InFlight() const { return impl->inFlight.size(); }

bool Client::WaitForTransfers(double _limitSeconds) {
    engine::RequireMainThread("http::Client::WaitForTransfers");
    using SteadyClock = std::chrono::steady_clock;
    // A negative limit counts as 0: the call then returns at once, true only when no transfer is
    // outstanding.
    const auto limit = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(std::max(0.0, _limitSeconds)));
    std::unique_lock lock(impl->transfersMutex);
    for (;;) {
        // The earliest end of a wait among the transfers still within their limit.
        const auto now = SteadyClock::now();
        std::optional<SteadyClock::time_point> next;
        // With a limit of 2 s and transfers sent at 0 s and 1.5 s, the wait runs to 2 s, drops the
        // first from consideration and goes on to 3.5 s. If the second ends at 2.5 s, nothing is
        // left to wait for, but the first is still listed and the result is false.
        for (const auto& [id, sent] : impl->transfers)
            if (sent + limit > now && (!next || sent + limit < *next)) next = sent + limit;
        if (!next) return impl->transfers.empty();
        // Releases the mutex while sleeping, which lets the I/O thread record endings. Any
        // wake-up, by notice or by time, leads to a fresh look at the whole table.
        impl->transferPosted.wait_until(lock, *next);
    }
}

void Client::SetTraceEnabled(bool _enabled) { impl->trace = _enabled; }

bool Client::IsSecretHeader(std::string_view _name) { return detail::IsSecretHeader(_name); }

void Client::SetExtraCaCertificates(std::vector<std::string> _pemFiles) {
    engine::RequireMainThread("http::Client::SetExtraCaCertificates");
    std::error_code ec;
    bool hasSystemStore = std::filesystem::exists(SystemCaFile, ec);
    // With no extra files libcurl is given the path of the system store, and nothing is read into
    // memory.
    if (_pemFiles.empty()) {
        impl->caBundle.reset();
        impl->caFile = hasSystemStore ? SystemCaFile : "";
        return;
    }
    std::string bundle;
    if (hasSystemStore) {
        if (auto system = ReadFile(SystemCaFile)) bundle = std::move(*system);
    }
    for (const std::string& file : _pemFiles) {
        auto text = ReadFile(file);
        if (!text) {
            engine::Log::Warning("HTTP client: cannot read the CA certificate file " + file);
            continue;
        }
        // PEM files may lack a final newline; without this one, the END line of one certificate
        // and the BEGIN line of the next would run together.
        if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
        bundle += *text;
    }
    impl->caBundle = std::make_shared<const std::string>(std::move(bundle));
    impl->caFile.clear();
}

// The job is built now, on the main thread, so the returned function needs neither the Request nor
// the Client. The job is constant and copied for each start, so the function can be called
// repeatedly, each call making its own transfer.
std::function<WebResult()> Client::PrepareBlocking(const Request& _request) const {
    engine::RequireMainThread("http::Client::PrepareBlocking");
    CheckSendable(_request, "http::Client::PrepareBlocking");
    const double connectTimeout = _request.connectTimeout > 0.0 ? _request.connectTimeout : impl->defaultConnectTimeout;
    auto job = std::make_shared<const detail::TransferJob>(impl->JobFor(_request, _request.timeout, connectTimeout));
    return [job, transfers = impl->blocking]() {
        // Declared outside the worker's scope, so it outlives the transfer thread that holds a
        // reference to it.
        BlockingOutcome outcome;
        {
            // A transfer thread of its own: the client's I/O thread belongs to the main thread's requests.
            detail::CurlWorker transfer([&outcome](detail::TransferOutcome _out) { outcome.Settle(std::move(_out)); },
                                        [](uint64_t, uint64_t, uint64_t) {});
            // Registering before Start means a client ending at any later moment finds this
            // transfer and wakes the caller.
            if (!transfers->Add(&outcome)) return AbortedResult();
            transfer.Start(*job);
            outcome.Wait();
            transfers->Remove(&outcome);
        }  // the transfer thread is joined here; a transfer still running is dropped
        // Read without the lock: the thread is joined and the outcome is out of Running, so nobody
        // else can touch it. When it was not aborted, Out is set.
        if (outcome.Aborted) return AbortedResult();
        detail::TransferOutcome& out = *outcome.Out;
        WebResult result;
        if (out.CurlCode == 0) {
            result.FinalState = State::Finished;
            result.StatusCode = out.Reply.StatusCode;
            result.Headers = std::move(out.Reply.Headers);
            result.Body = std::move(out.Reply.Body);
            // Any complete reply is Finished, but a status outside 200 to 299 also gets an error
            // text, such as "HTTP/1.1 404 Not Found". A missing protocol is shown as HTTP/1.1, and
            // a missing reason leaves no trailing space.
            if (result.StatusCode < 200 || result.StatusCode >= 300)
                result.Error = (out.Reply.Protocol.empty() ? std::string("HTTP/1.1") : out.Reply.Protocol) + " " +
                               std::to_string(result.StatusCode) + (out.Reply.Reason.empty() ? "" : " " + out.Reply.Reason);
        } else {
            result.FinalState = !out.TimedOut ? State::Error : out.Connected ? State::TimedOut : State::ConnectionTimedOut;
            result.Error = out.ErrorText;
        }
        return result;
    };
}

void Client::ClearCache() { impl->cache.Clear(); }

size_t Client::CachedResponses() const { return impl->cache.Size(); }

} // namespace http
