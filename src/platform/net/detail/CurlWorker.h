#pragma once
// The HTTP client's I/O thread: one libcurl multi handle driving every transfer. It knows
// nothing of the engine or of http::Request (those are main-thread objects): a transfer is a
// plain description in and a plain outcome out, reported through callbacks that run on the
// I/O thread. Destroying the worker stops the thread and drops the transfers still running
// without reporting them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace http::detail {

struct TransferJob {
    uint64_t Id = 0;
    Method Verb = Method::Get;
    std::string Url;
    std::vector<Header> Headers;     // as sent; an empty value is sent as an empty header
    bool HasBody = false;
    std::string Body;
    double Timeout = 0.0;            // seconds, 0: none
    double ConnectTimeout = 0.0;     // seconds, > 0
    std::string CaFile;              // trusted CAs: a PEM file, or
    std::shared_ptr<const std::string> CaBundle;  // PEM text (preferred when set)
    std::shared_ptr<BodySink> Sink;  // takes a 2xx body instead of Reply.Body
};

struct TransferOutcome {
    uint64_t Id = 0;
    int CurlCode = 0;                // CURLE_OK when a reply arrived
    std::string ErrorText;           // curl's message when CurlCode is not CURLE_OK
    bool Connected = false;          // the connection (TLS included) came up
    bool TimedOut = false;           // CURLE_OPERATION_TIMEDOUT
    Response Reply;                  // of the final status line
    uint64_t StreamedBytes = 0;      // body bytes handed to the job's sink
};

class CurlWorker {
public:
    using DoneHandler = std::function<void(TransferOutcome)>;
    using ProgressHandler = std::function<void(uint64_t _id, uint64_t _received, uint64_t _total)>;

    // Both handlers run on the I/O thread; progress is reported at most every 50 ms per transfer.
    CurlWorker(DoneHandler _onDone, ProgressHandler _onProgress);
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // Any thread. A cancelled transfer is not reported.
    void Start(TransferJob _job);
    void Cancel(uint64_t _id);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace http::detail
