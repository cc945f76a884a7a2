#pragma once
// An in-test HTTP server on 127.0.0.1 (free port) that records every request it receives
// and answers by path:
//   /status/<code>    that status, body "status <code>", reason phrase of the code
//   /slow/<seconds>   waits (interrupted by Stop), then 200 with an envelope
//   /reset            reads the request, then resets the connection (RST, no reply)
//   anything else     200 with Reply() (an empty envelope unless set)
// Thread-safe; the server runs on its own threads from Start to Stop (or destruction).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessel_test {

struct ReceivedRequest {
    std::string Method;
    std::string Path;                                          // without the query
    std::string Query;                                         // raw, without "?"
    std::vector<std::pair<std::string, std::string>> Headers;  // in the order received
    std::string ContentType;
    std::string Body;                                          // raw
    std::vector<std::pair<std::string, std::string>> Form;     // decoded, in body order

    // First header of that name (case-insensitive); nullptr when absent.
    const std::string* Header(const std::string& _name) const;
};

// "a=1&b=%20x" -> {{"a","1"},{"b"," x"}}, keeping order and repeats.
std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(const std::string& _text);

class EchoServer {
public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    void Start();
    void Stop();

    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
    void SetReply(std::string _body);
    // Default replies then carry Cache-Control max-age and an ETag.
    void SetCacheable(bool _cacheable);
    std::vector<ReceivedRequest> Requests() const;
    size_t RequestCount() const;
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tessel_test
