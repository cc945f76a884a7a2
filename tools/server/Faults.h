#pragma once
// Faults: test-only fault injection, off unless the server runs with --faults. A request
// asks for faults with the header "X-Tessel-Fault", the query parameter "tessel-fault" or
// a path prefix "/_fault/FAULTS" (so a base URL setting can carry it); FAULTS is a
// comma-separated list of (":" may stand for "=", handy inside a query string)
//   delay=MS        wait MS milliseconds before answering
//   status=CODE     answer with that HTTP status (304 without a body) instead of the route
//   reset           reset the connection without sending a reply
//   reset=mid       send the headers and half of the body, then reset the connection
//   truncate        declare the full Content-Length, send half of the body, then close
//   malformed-json  cut the reply body in half, so it is no longer valid JSON
//   redirect=HOST   answer 302 with Location on HOST (host[:port]), same path and query
//   wrong-type      send the reply as "text/html; charset=utf-8"
// Without --faults the markers are ignored and the path prefix is not routed. An unknown
// fault is answered with status 400 so that a test's typo shows. Thread-safe.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace tessel_server {

struct FaultSpec {
    int DelayMs = 0;
    std::optional<int> Status;
    enum class Break { None, Reset, ResetMidBody, Truncate } Ending = Break::None;
    bool MalformedJson = false;
    std::string RedirectHost;  // empty: no redirect
    bool WrongType = false;

    static engine::Result<FaultSpec> Parse(std::string_view _text);
};

class Faults {
public:
    static constexpr const char* kHeader = "X-Tessel-Fault";
    static constexpr const char* kQueryParameter = "tessel-fault";
    static constexpr const char* kPathPrefix = "/_fault/";

    explicit Faults(bool _enabled) : enabled(_enabled) {}

    bool Enabled() const { return enabled; }
    // The route pattern for _pattern (a regex), with the optional fault prefix in fault mode.
    std::string Route(std::string_view _pattern) const;
    // _inner with the request's faults applied around it.
    httplib::Server::Handler Wrap(httplib::Server::Handler _inner);
    // Wakes delayed requests so that the server can stop at once.
    void Stop();

private:
    std::string SpecOf(const httplib::Request& _request) const;
    bool Sleep(int _ms);  // false when stopped

    bool enabled;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

} // namespace tessel_server
