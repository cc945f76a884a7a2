/*
 * Answers GET and POST requests on any path from a table of scripted replies and keeps a copy of
 * each for the tests to inspect. Both routes lead to Answer, which records the request first, then
 * finds the reply, waits while it is held and sends it. The server's threads and the test share
 * the table, the record and the stop flag under one mutex; a condition variable wakes the handlers
 * of held replies. A test has to set a path's reply before the request arrives, since a path
 * without one gets a 404.
 */
#include "CloudServiceStub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tessel_test {

namespace {
// A missing key and an empty value both give an empty string, so a caller cannot tell them apart.
std::string First(const std::multimap<std::string, std::string>& _map, const std::string& _key) {
    auto found = _map.find(_key);
    return found == _map.end() ? std::string() : found->second;
}
} // namespace

std::string StubRequest::QueryValue(const std::string& _key) const { return First(Query, _key); }
std::string StubRequest::FormValue(const std::string& _key) const { return First(Form, _key); }
std::string StubRequest::Header(const std::string& _name) const {
    // The record keeps names as they were sent, in a map that compares case, so the scan ignores
    // case itself.
    for (const auto& [name, value] : Headers)
        if (strcasecmp(name.c_str(), _name.c_str()) == 0) return value;
    return {};
}

CloudServiceStub::CloudServiceStub() {
    auto answer = [this](const httplib::Request& _request, httplib::Response& _response) { Answer(_request, _response); };
    server.Routes().Get(".*", answer);
    // Posts read through a content reader: the library refuses URL-encoded bodies above 8 KiB
    // when it parses them itself, and camera frames are larger.
    server.Routes().Post(".*", [this](const httplib::Request& _request, httplib::Response& _response, const httplib::ContentReader& _read) {
        // The incoming request is const and its body still unread, so the body is gathered in a
        // copy.
        httplib::Request withBody = _request;
        _read([&](const char* _data, size_t _length) {
            withBody.body.append(_data, _length);
            return true;
        });
        Answer(withBody, _response);
    });
    server.Start();
}

CloudServiceStub::~CloudServiceStub() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that a handler cannot test the flag, miss the notification and
        // then wait through the shutdown.
        stopping = true;
    }
    released.notify_all();
    server.Stop();
}

void CloudServiceStub::SetReply(const std::string& _path, StubReply _reply) {
    std::lock_guard lock(mutex);
    replies[_path] = std::move(_reply);
}

void CloudServiceStub::Release(const std::string& _path) {
    {
        std::lock_guard lock(mutex);
        replies[_path].Held = false;
    }
    released.notify_all();
}

std::vector<StubRequest> CloudServiceStub::Requests(const std::string& _path) const {
    std::lock_guard lock(mutex);
    std::vector<StubRequest> found;
    for (const StubRequest& request : received)
        if (request.Path == _path) found.push_back(request);
    return found;
}

void CloudServiceStub::Answer(const httplib::Request& _request, httplib::Response& _response) {
    StubRequest record;
    record.Method = _request.method;
    record.Path = _request.path;
    record.Body = _request.body;
    for (const auto& [name, value] : _request.headers) record.Headers.emplace(name, value);
    // A prefix test, so a content type followed by a charset still counts as a form.
    const bool form = _request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
    if (form) httplib::detail::parse_query_text(_request.body, record.Form);
    // httplib merges a form body into params; the URL's own query is what is left.
    for (const auto& [key, value] : _request.params) {
        bool fromForm = false;
        auto range = record.Form.equal_range(key);
        // Key and value must both match: a query a=1 beside a form a=2 stays in Query.
        for (auto it = range.first; it != range.second; ++it) fromForm = fromForm || it->second == value;
        if (!fromForm) record.Query.emplace(key, value);
    }
    StubReply reply;
    {
        std::unique_lock lock(mutex);
        // Recorded before the lookup, so Requests() already shows a request that is held or ends
        // in a 404.
        received.push_back(std::move(record));
        auto found = replies.find(_request.path);
        if (found == replies.end()) {
            _response.status = 404;
            return;
        }
        // Waiting gives up the mutex, so other paths are still answered and Release can get in.
        // The entry is read again afterwards, so a reply replaced meanwhile is the one sent.
        released.wait(lock, [&] { return stopping || !replies[_request.path].Held; });
        reply = replies[_request.path];
    }
    // The delay runs outside the lock and on a copy, so a slow path does not stall the others.
    if (reply.DelaySeconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(reply.DelaySeconds));
    _response.status = reply.Status;
    _response.set_content(reply.Body, reply.ContentType);
}

int ClosedPort() {
    // Bound and closed again without listening: connections to it are refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick a free one;
    // getsockname then tells which. The result is 0 if either call fails.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

} // namespace tessel_test
