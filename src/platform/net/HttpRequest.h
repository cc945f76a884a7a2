#pragma once
// http::Request: one HTTP request and, once it ended, its outcome. Created and used on the
// main thread; the transfer runs on the client's I/O thread and the completion callback is
// called on the main thread, exactly once, when the request reaches a final state
// (Finished, Error, Aborted, ConnectionTimedOut, TimedOut). Requests are shared: the client
// keeps one alive while it is in flight, so callers may drop theirs after Send.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace http {

enum class Method { Get, Head, Post, Put, Patch, Delete };
std::string_view ToString(Method _method);  // "GET", "POST", ...

// The numbering is the one the request pipeline reports to its callers.
enum class State { Initial = 0, Processing = 1, Finished = 2, Error = 3, Aborted = 4, ConnectionTimedOut = 5, TimedOut = 6 };
std::string_view ToString(State _state);  // "Initial", ..., "TimedOut"

struct Header {
    std::string Name;
    std::string Value;
};

struct Response {
    int StatusCode = 0;
    std::string Protocol;            // of the final status line: "HTTP/1.1", "HTTP/2"
    std::string Reason;              // the standard phrase when the server sent none
    std::vector<Header> Headers;     // in the order received
    std::string Body;                // bytes as received (text or binary)
    // Served from the client's response cache: fresh within max-age, or revalidated by the
    // server with 304 Not Modified — that reply is handed on as the cached 200 with its body.
    bool FromCache = false;
    bool IsSuccess() const { return (StatusCode >= 200 && StatusCode < 300) || StatusCode == 304; }
    // First header of that name, case-insensitive; empty when absent.
    std::string_view GetHeader(std::string_view _name) const;
};

// Takes the body of a 2xx reply as it arrives instead of Response::Body (which then stays
// empty), so a large download never sits in memory. Write runs on the client's I/O thread;
// the completion callback runs after the last Write. Other replies (redirects, errors) keep
// their body in Response::Body as usual.
class BodySink {
public:
    virtual ~BodySink() = default;
    // False stops the transfer: the request ends as Error with Failure() as its text.
    virtual bool Write(std::span<const std::uint8_t> _bytes) = 0;
    virtual std::string Failure() const = 0;
};

class Request : public std::enable_shared_from_this<Request> {
public:
    // _response is null unless the state is Finished.
    using Callback = std::function<void(Request& _request, const Response* _response)>;

    static std::shared_ptr<Request> Create(Method _method, std::string _url, Callback _onFinished = {});

    Method GetMethod() const { return method; }
    const std::string& GetUrl() const { return url; }

    // Options; changing them after Send has no effect on the transfer in flight.
    void AddHeader(std::string _name, std::string _value);   // appended; repeats allowed
    void SetHeader(std::string _name, std::string _value);   // replaces every header of that name
    const std::vector<Header>& GetHeaders() const { return headers; }
    // URL-encoded form fields in the order added (application/x-www-form-urlencoded).
    void AddField(std::string _name, std::string _value);
    const std::vector<Header>& GetFields() const { return fields; }
    // A raw body replaces the form.
    void SetRawBody(std::string _body, std::string _contentType);
    void SetTimeout(double _seconds);         // overall, from sending to the end of the reply; 0: none
    void SetConnectTimeout(double _seconds);  // 0: the client's default
    double GetTimeout() const { return timeout; }
    double GetConnectTimeout() const { return connectTimeout; }
    // Keeps the request out of the client's response cache (neither served from nor stored in it).
    void SetDisableCache(bool _disable) { disableCache = _disable; }
    bool GetDisableCache() const { return disableCache; }
    void SetCallback(Callback _onFinished) { onFinished = std::move(_onFinished); }
    // A request with a sink is kept out of the response cache (there is no body to keep).
    void SetBodySink(std::shared_ptr<BodySink> _sink) { bodySink = std::move(_sink); }
    const std::shared_ptr<BodySink>& GetBodySink() const { return bodySink; }

    // Sends through the current engine's HTTP client. A request is sent once; sending it
    // again is a precondition error (make a new request).
    void Send();
    // Main thread. The callback then sees Aborted; a request not yet sent or already ended
    // is left as it is.
    void Abort();

    State GetState() const { return state; }
    bool IsDone() const;
    const Response* GetResponse() const { return response.get(); }
    // The failure text for Error (empty otherwise).
    const std::string& GetExceptionMessage() const { return exceptionMessage; }
    // What went wrong for any final state but Finished: the transport's message for Error and
    // both timeouts ("Connection timed out after 1001 milliseconds"), "Request aborted".
    const std::string& GetFailureText() const { return failureText; }
    // Bytes received so far and the expected total (0 when unknown); updated on the main thread.
    uint64_t GetDownloadedBytes() const { return downloadedBytes; }
    uint64_t GetDownloadTotal() const { return downloadTotal; }

private:
    friend class Client;
    Request(Method _method, std::string _url, Callback _onFinished);

    Method method;
    std::string url;
    Callback onFinished;
    std::vector<Header> headers;
    std::vector<Header> fields;
    std::string rawBody;
    std::string rawContentType;
    bool hasRawBody = false;
    double timeout = 0.0;
    double connectTimeout = 0.0;
    bool disableCache = false;
    std::shared_ptr<BodySink> bodySink;

    State state = State::Initial;
    std::unique_ptr<Response> response;
    std::string exceptionMessage;
    std::string failureText;
    uint64_t downloadedBytes = 0;
    uint64_t downloadTotal = 0;
    uint64_t transferId = 0;
};

} // namespace http
