/*
 * Runs HTTP transfers on one thread of its own that drives a curl multi handle. Start and Cancel
 * only queue a command under the mutex and wake the thread; Run then takes the commands, lets curl
 * work, collects finished transfers and sleeps until something happens. Begin turns a job into an
 * easy handle, callbacks fill its Transfer while curl performs, and Finish passes the outcome to
 * onDone. Both handlers are called on the worker thread with the mutex free. A transfer removed by
 * a cancel, or still running at destruction, gets no onDone call.
 */
#include "platform/net/detail/CurlWorker.h"

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <curl/curl.h>

#include "platform/net/Url.h"
#include "platform/net/detail/HttpText.h"

namespace http::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::once_flag curlInitialized;

// Zero or less gives 0, which sets no limit of its own in curl, so a positive time must not round
// down to it: 0.0004 s gives 0.9, is cut to 0 and raised to 1. 1.5 s gives 1500.
long Milliseconds(double _seconds) {
    return _seconds <= 0.0 ? 0L : std::max(1L, static_cast<long>(_seconds * 1000.0 + 0.5));
}

std::string_view TrimLine(std::string_view _text) {
    while (!_text.empty() && (_text.back() == '\r' || _text.back() == '\n' || _text.back() == ' ' || _text.back() == '\t'))
        _text.remove_suffix(1);
    while (!_text.empty() && (_text.front() == ' ' || _text.front() == '\t')) _text.remove_prefix(1);
    return _text;
}

} // namespace

struct CurlWorker::Impl {
    // One running transfer. curl holds raw pointers to it and its buffers, so it stays at a fixed
    // heap address from Begin until it is erased from running.
    struct Transfer {
        TransferJob Job;
        CURL* Easy = nullptr;
        curl_slist* HeaderList = nullptr;
        char ErrorBuffer[CURL_ERROR_SIZE] = {};
        TransferOutcome Out;
        SteadyClock::time_point LastProgress{};
        uint64_t LastReceived = 0;
        Impl* Owner = nullptr;
        bool CarriesSecret = false;       // a credential header goes along to every hop
        std::string RefusedRedirect;      // why a redirect was not followed, when it was not
        std::string SinkFailure;          // why the body sink stopped the transfer

        ~Transfer() {
            // The easy handle goes first, since it still refers to the header list; Job and
            // ErrorBuffer are members and outlast both.
            if (Easy != nullptr) curl_easy_cleanup(Easy);
            if (HeaderList != nullptr) curl_slist_free_all(HeaderList);
        }
    };

    DoneHandler onDone;
    ProgressHandler onProgress;
    CURLM* multi = nullptr;

    std::mutex mutex;  // guards the command lists and stopping
    std::vector<TransferJob> toStart;
    std::vector<uint64_t> toCancel;
    bool stopping = false;

    std::map<uint64_t, std::unique_ptr<Transfer>> running;  // I/O thread only
    std::thread thread;

    void Run();
    void TakeCommands();
    void Begin(TransferJob _job);
    void Finish(CURL* _easy, CURLcode _code);

    static size_t OnBody(char* _data, size_t _size, size_t _count, void* _user);
    static size_t OnHeader(char* _data, size_t _size, size_t _count, void* _user);
    static std::string CheckRedirect(Transfer& _transfer, std::string_view _location);
    static int OnProgress(void* _user, curl_off_t _total, curl_off_t _now, curl_off_t, curl_off_t);
};

CurlWorker::CurlWorker(DoneHandler _onDone, ProgressHandler _onProgress) : impl(std::make_unique<Impl>()) {
    // libcurl's global setup has to precede the handles, and happens once for the process even
    // with several workers.
    std::call_once(curlInitialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl->onDone = std::move(_onDone);
    impl->onProgress = std::move(_onProgress);
    impl->multi = curl_multi_init();
    // Started last, because Run reads the handlers and multi without a lock.
    impl->thread = std::thread([this] { impl->Run(); });
}

CurlWorker::~CurlWorker() {
    {
        std::lock_guard lock(impl->mutex);
        impl->stopping = true;
    }
    curl_multi_wakeup(impl->multi);
    // The multi handle may be cleaned up only after the thread that uses it has ended; Run removes
    // the remaining easy handles on its way out.
    impl->thread.join();
    curl_multi_cleanup(impl->multi);
}

void CurlWorker::Start(TransferJob _job) {
    {
        std::lock_guard lock(impl->mutex);
        impl->toStart.push_back(std::move(_job));
    }
    // A wakeup is remembered: if the thread is not in curl_multi_poll yet, its next poll returns
    // at once, so the command does not wait out the timeout.
    curl_multi_wakeup(impl->multi);
}

void CurlWorker::Cancel(uint64_t _id) {
    {
        std::lock_guard lock(impl->mutex);
        impl->toCancel.push_back(_id);
    }
    curl_multi_wakeup(impl->multi);
}

void CurlWorker::Impl::Run() {
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
        }
        TakeCommands();
        int active = 0;
        curl_multi_perform(multi, &active);
        while (true) {
            int left = 0;
            CURLMsg* message = curl_multi_info_read(multi, &left);
            if (message == nullptr) break;
            // Finish removes the easy handle, which invalidates message, so the result is passed
            // by value.
            if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
        }
        // Sleeps until socket activity, a curl timer, a wakeup or one second, whichever comes
        // first.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // An easy handle has to leave multi before ~Transfer cleans it up.
    for (auto& [id, transfer] : running) curl_multi_remove_handle(multi, transfer->Easy);
    running.clear();
}

void CurlWorker::Impl::TakeCommands() {
    std::vector<TransferJob> starts;
    std::vector<uint64_t> cancels;
    {
        std::lock_guard lock(mutex);
        starts.swap(toStart);
        cancels.swap(toCancel);
    }
    // Starts go before cancels, so a job started and cancelled in the same batch is found in
    // running and removed. The id of a transfer that has already finished is skipped.
    for (TransferJob& job : starts) Begin(std::move(job));
    for (uint64_t id : cancels) {
        auto it = running.find(id);
        if (it == running.end()) continue;
        curl_multi_remove_handle(multi, it->second->Easy);
        running.erase(it);
    }
}

void CurlWorker::Impl::Begin(TransferJob _job) {
    auto transfer = std::make_unique<Transfer>();
    transfer->Job = std::move(_job);
    transfer->Owner = this;
    transfer->Out.Id = transfer->Job.Id;
    const TransferJob& job = transfer->Job;
    CURL* easy = curl_easy_init();
    transfer->Easy = easy;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, job.Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects never carry a credential elsewhere and never leave https: each hop is checked
    // in OnHeader before curl follows it (CheckRedirect); the protocol list backs that up.
    transfer->CarriesSecret = std::any_of(job.Headers.begin(), job.Headers.end(),
                                          [](const Header& _h) { return IsSecretHeader(_h.Name); });
    const bool secure = job.Url.rfind("https:", 0) == 0;
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for timeouts; they are process-wide and do not suit a worker
    // thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    // curl calls OnProgress only when progress reporting is switched on.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode

    // The peer is always verified.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (job.CaBundle) {
        // NOCOPY makes curl read the bundle in place, so its bytes must stay put until the easy
        // handle is cleaned up. With neither a bundle nor a file, curl's default store applies.
        curl_blob blob{const_cast<char*>(job.CaBundle->data()), job.CaBundle->size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    } else if (!job.CaFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, job.CaFile.c_str());
    }

    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Milliseconds(job.Timeout));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(job.ConnectTimeout));

    switch (job.Verb) {
    case Method::Get: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
    case Method::Head: curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); break;
    case Method::Post: curl_easy_setopt(easy, CURLOPT_POST, 1L); break;
    case Method::Put:
    case Method::Patch:
    case Method::Delete: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, ToString(job.Verb).data()); break;
    }
    // A POST without a body still sets these; otherwise curl would ask its read callback for data.
    // curl does not copy the bytes but reads them from transfer->Job, and the explicit size lets a
    // body contain zero bytes.
    if (job.HasBody || job.Verb == Method::Post) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, job.Body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.Body.size()));
    }

    // "Name;" is curl's way to send a header with an empty value ("Name:" would remove it).
    for (const Header& header : job.Headers) {
        std::string line = header.Value.empty() ? header.Name + ";" : header.Name + ": " + header.Value;
        transfer->HeaderList = curl_slist_append(transfer->HeaderList, line.c_str());
    }
    transfer->HeaderList = curl_slist_append(transfer->HeaderList, "Expect:");  // no 100-continue round trip
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->HeaderList);

    uint64_t id = job.Id;
    curl_multi_add_handle(multi, easy);
    // Ids must differ among running transfers: assigning over an entry would destroy a Transfer
    // whose easy handle is still in multi.
    running[id] = std::move(transfer);
}

void CurlWorker::Impl::Finish(CURL* _easy, CURLcode _code) {
    Transfer* transfer = nullptr;
    curl_easy_getinfo(_easy, CURLINFO_PRIVATE, &transfer);
    TransferOutcome out = std::move(transfer->Out);
    out.CurlCode = _code;
    out.TimedOut = _code == CURLE_OPERATION_TIMEDOUT;
    // Later lines overwrite earlier ones, so the most specific cause wins: sink failure, then
    // refused redirect, then curl's message, then the general text for the code. curl itself sees
    // the first two merely as a short write.
    if (_code != CURLE_OK) out.ErrorText = transfer->ErrorBuffer[0] != '\0' ? transfer->ErrorBuffer : curl_easy_strerror(_code);
    if (_code != CURLE_OK && !transfer->RefusedRedirect.empty()) out.ErrorText = transfer->RefusedRedirect;
    if (_code != CURLE_OK && !transfer->SinkFailure.empty()) out.ErrorText = transfer->SinkFailure;

    long status = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0) out.Reply.StatusCode = static_cast<int>(status);
    // HTTP/2 replies carry no reason phrase, so the standard one for the code is filled in.
    if (out.Reply.Reason.empty()) out.Reply.Reason = std::string(StandardReasonPhrase(out.Reply.StatusCode));

    // Connected means the request could go out: bytes of it were sent or a reply came, or the
    // handshake finished (TLS for https). A timeout before that is a connect timeout.
    curl_off_t requestSize = 0, headerSize = 0, connectTime = 0, appConnectTime = 0;
    long requestBytes = 0, headerBytes = 0;
    curl_easy_getinfo(_easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_easy_getinfo(_easy, CURLINFO_HEADER_SIZE, &headerBytes);
    requestSize = requestBytes;
    headerSize = headerBytes;
    curl_easy_getinfo(_easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    curl_easy_getinfo(_easy, CURLINFO_APPCONNECT_TIME_T, &appConnectTime);
    char* scheme = nullptr;
    curl_easy_getinfo(_easy, CURLINFO_SCHEME, &scheme);
    bool secure = scheme != nullptr && EqualsIgnoreCase(scheme, "https");
    // For https a finished TCP connect is not enough: with connectTime above 0, appConnectTime 0
    // and no bytes either way, Connected is false.
    out.Connected = requestSize > 0 || headerSize > 0 || (secure ? appConnectTime > 0 : connectTime > 0);

    // The id is copied because erase destroys transfer. onDone comes last, when the id has already
    // left running.
    uint64_t id = transfer->Job.Id;
    curl_multi_remove_handle(multi, _easy);
    running.erase(id);  // frees transfer
    onDone(std::move(out));
}

// OnHeader has set the status by the time body bytes arrive. Only those of a 2xx reply go to the
// sink; the error page of a 404 is kept in Reply.Body. Returning less than count makes curl abort
// the transfer, and Finish then reports SinkFailure.
size_t CurlWorker::Impl::OnBody(char* _data, size_t _size, size_t _count, void* _user) {
    auto* transfer = static_cast<Transfer*>(_user);
    const size_t count = _size * _count;
    const int status = transfer->Out.Reply.StatusCode;
    if (transfer->Job.Sink && status >= 200 && status < 300) {
        if (!transfer->Job.Sink->Write(std::span(reinterpret_cast<const std::uint8_t*>(_data), count))) {
            transfer->SinkFailure = transfer->Job.Sink->Failure();
            if (transfer->SinkFailure.empty()) transfer->SinkFailure = "the body could not be stored";
            return 0;
        }
        transfer->Out.StreamedBytes += count;
        return count;
    }
    transfer->Out.Reply.Body.append(_data, count);
    return count;
}

// Called for each header line of each reply, redirects included. "HTTP/1.1 404 Not Found" gives
// Protocol "HTTP/1.1", StatusCode 404 and Reason "Not Found"; with "HTTP/2 200" codeEnd is npos
// and Reason stays empty.
size_t CurlWorker::Impl::OnHeader(char* _data, size_t _size, size_t _count, void* _user) {
    auto* transfer = static_cast<Transfer*>(_user);
    Response& reply = transfer->Out.Reply;
    std::string_view line(_data, _size * _count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after 100 Continue or a redirect): the reply starts over.
        reply.Headers.clear();
        reply.Body.clear();
        std::string_view status = TrimLine(line);
        size_t space = status.find(' ');
        reply.Protocol = std::string(status.substr(0, space));
        reply.Reason.clear();
        reply.StatusCode = 0;
        if (space != std::string_view::npos) {
            std::string_view rest = status.substr(space + 1);
            size_t codeEnd = rest.find(' ');
            reply.StatusCode = std::atoi(std::string(rest.substr(0, codeEnd)).c_str());
            if (codeEnd != std::string_view::npos) reply.Reason = std::string(TrimLine(rest.substr(codeEnd + 1)));
        }
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        if (!reply.Headers.empty()) {  // an obsolete folded continuation line
            reply.Headers.back().Value += ' ';
            reply.Headers.back().Value += TrimLine(line);
        }
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        reply.Headers.push_back({std::string(TrimLine(line.substr(0, colon))), std::string(TrimLine(line.substr(colon + 1)))});
    } else if (TrimLine(line).empty() && reply.StatusCode >= 300 && reply.StatusCode < 400 && reply.StatusCode != 304) {
        // The end of a redirect's head, before curl follows it: returning short stops the transfer.
        std::string_view location = reply.GetHeader("Location");
        // Without a Location there is nothing for curl to follow, so no check is needed.
        if (!location.empty()) {
            transfer->RefusedRedirect = CheckRedirect(*transfer, location);
            if (!transfer->RefusedRedirect.empty()) return 0;
        }
    }
    return _size * _count;
}

// Returns the reason to refuse a hop, or an empty string to let curl go on. A relative Location
// such as "/login" is resolved against the URL of the current hop.
std::string CurlWorker::Impl::CheckRedirect(Transfer& _transfer, std::string_view _location) {
    char* current = nullptr;
    curl_easy_getinfo(_transfer.Easy, CURLINFO_EFFECTIVE_URL, &current);
    const std::string from = current != nullptr ? current : _transfer.Job.Url;
    auto target = ResolveUrl(from, _location);
    auto to = target ? OriginOf(*target) : std::nullopt;
    auto here = OriginOf(from);
    auto start = OriginOf(_transfer.Job.Url);
    if (!to || !here || !start) return {};  // curl refuses what it cannot follow itself
    // OriginOf strips IPv6 brackets, so they are put back: "::1" with port 8080 reads
    // "[::1]:8080".
    const std::string where = to->Scheme + "://" + (to->Host.find(':') != std::string::npos ? "[" + to->Host + "]" : to->Host) +
                              ":" + std::to_string(to->Port);
    if (here->IsHttps() && !to->IsHttps()) return "Redirect from https to http refused (" + where + ")";
    // The comparison is with the job's first URL, not the current hop. Scheme, host and port must
    // all match: with a credential, going from port 443 to 8443 on the same host is refused.
    if (_transfer.CarriesSecret && !(*to == *start))
        return "Redirect to another origin refused (" + where + "): the request carries a credential";
    return {};
}

int CurlWorker::Impl::OnProgress(void* _user, curl_off_t _total, curl_off_t _now, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(_user);
    auto received = static_cast<uint64_t>(_now);
    SteadyClock::time_point now = SteadyClock::now();
    // Reports at most once per 50 ms and only after new bytes. A skipped change leaves
    // LastReceived alone, so the next call past the interval still reports it. The last bytes may
    // go unreported; onDone tells the end.
    if (received != transfer->LastReceived && now - transfer->LastProgress >= std::chrono::milliseconds(50)) {
        transfer->LastReceived = received;
        transfer->LastProgress = now;
        transfer->Owner->onProgress(transfer->Job.Id, received, static_cast<uint64_t>(_total));
    }
    return 0;
}

} // namespace http::detail
