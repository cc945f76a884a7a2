/*
 * Accepts loopback connections on one thread and serves each on a thread of its own, one request
 * per connection. A serving thread reads and parses the request, appends it to the shared record
 * and picks the answer by path. One mutex guards the record, the configured reply, the cacheable
 * flag and the list of threads, so a test can use them while requests are in flight. The port is
 * known after Start; Stop ends the accept thread first and then waits for the serving ones.
 */
#include "support/EchoServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include "support/LoopbackPort.h"

namespace tessel_test {

namespace {

bool EqualsIgnoreCase(const std::string& _a, const std::string& _b)
{
    return _a.size() == _b.size() && std::equal(_a.begin(), _a.end(), _b.begin(), [](char x, char y) {
               // The cast keeps bytes above 127 from reaching tolower as negative values, which is
               // undefined.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string UrlDecode(const std::string& _text)
{
    std::string out;
    for (size_t i = 0; i < _text.size(); ++i) {
        if (_text[i] == '+') {
            // A plus is a space in form encoding; a literal plus arrives as %2B.
            out.push_back(' ');
        } else if (_text[i] == '%' && i + 2 < _text.size()) {
            // Two hex digits become one byte, so "%20" gives 0x20. A percent sign with fewer than
            // two characters after it fails the condition and is kept as it stands: "5%" stays
            // "5%".
            out.push_back(static_cast<char>(std::stoi(_text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(_text[i]);
        }
    }
    return out;
}

std::string ReasonOf(int _status)
{
    switch (_status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string Envelope() { return R"({"code":0,"msg":"ok","data":{}})"; }

} // namespace

const std::string* ReceivedRequest::Header(const std::string& _name) const
{
    for (const auto& [name, value] : Headers)
        if (EqualsIgnoreCase(name, _name)) return &value;
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(const std::string& _text)
{
    // Splitting comes before decoding, so an encoded "%26" or "%3D" inside a value does not act as
    // a separator. Only the first "=" of an item divides it: "a=b=c" gives {"a","b=c"}. An item
    // without "=" gets an empty value.
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < _text.size()) {
        size_t end = _text.find('&', start);
        if (end == std::string::npos) end = _text.size();
        const std::string item = _text.substr(start, end - start);
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            pairs.emplace_back(UrlDecode(item), "");
        else
            pairs.emplace_back(UrlDecode(item.substr(0, equals)), UrlDecode(item.substr(equals + 1)));
        start = end + 1;
    }
    return pairs;
}

struct EchoServer::Impl {
    int listener = -1;
    // Pipe that wakes AcceptLoop: Stop writes a byte to wake[1], which ends the unbounded poll on
    // wake[0].
    int wake[2] = {-1, -1};
    int port = 0;
    std::thread acceptThread;
    // Finished threads stay here, still joinable, until Stop joins them.
    std::vector<std::thread> connections;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    // Signalled by Stop to cut short the /slow/ waits; used with mutex and stopping.
    std::condition_variable stopped;
    std::vector<ReceivedRequest> requests;
    std::string reply = Envelope();
    bool cacheable = false;

    void AcceptLoop()
    {
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            // The wake pipe is checked before the listener, so a pending connection cannot delay
            // stopping.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            timeval timeout{5, 0};  // a stuck peer must not hold Stop up
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            std::lock_guard lock(mutex);
            connections.emplace_back([this, client] { Serve(client); });
        }
    }

    // Splits the bytes at the blank line: _head ends before it, and _body begins with whatever
    // arrived in the same reads. False when the peer closes or the receive timeout passes first.
    static bool ReadRequest(int _socket, std::string& _head, std::string& _body)
    {
        std::string data;
        char buffer[4096];
        size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = recv(_socket, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<size_t>(n));
        }
        _head = data.substr(0, headEnd);
        _body = data.substr(headEnd + 4);
        size_t length = 0;
        std::string lower = _head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The leading line break ties the match to the start of a header line, and 17 is the
        // length of the searched text. stoul skips the blank after the colon. Without this header
        // the length stays 0 and no more body is read.
        if (const size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::stoul(lower.substr(at + 17));
        while (_body.size() < length) {
            const ssize_t n = recv(_socket, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            _body.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    static ReceivedRequest Parse(const std::string& _head, const std::string& _body)
    {
        ReceivedRequest request;
        size_t lineEnd = _head.find("\r\n");
        const std::string requestLine = _head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.Method = requestLine.substr(0, firstSpace);
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters
        // "/a?b=1", giving Path "/a" and Query "b=1".
        const std::string target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const size_t question = target.find('?');
        request.Path = target.substr(0, question);
        if (question != std::string::npos) request.Query = target.substr(question + 1);
        // The last header line has no line break after it, because the head was cut before the
        // blank line; lineEnd then becomes npos and ends the loop after that line.
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = _head.find("\r\n", start);
            const std::string line = _head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.Headers.emplace_back(line.substr(0, colon), value);
        }
        if (const std::string* type = request.Header("Content-Type")) request.ContentType = *type;
        request.Body = _body;
        // A prefix test, so a type followed by parameters such as "; charset=utf-8" still fills
        // Form.
        if (request.ContentType.rfind("application/x-www-form-urlencoded", 0) == 0) request.Form = ParseUrlEncoded(_body);
        return request;
    }

    static void Write(int _socket, int _status, const std::string& _body, bool _cacheable = false)
    {
        std::string out = "HTTP/1.1 " + std::to_string(_status) + " " + ReasonOf(_status) + "\r\n";
        out += "Content-Type: application/json\r\nConnection: close\r\n";
        if (_cacheable) out += "Cache-Control: max-age=600\r\nETag: \"echo-1\"\r\n";
        // HTTP allows no body with 204 and 304, so both the length and the body are left out.
        if (_status != 304 && _status != 204) out += "Content-Length: " + std::to_string(_body.size()) + "\r\n";
        out += "\r\n";
        if (_status != 304 && _status != 204) out += _body;
        size_t sent = 0;
        while (sent < out.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return; otherwise SIGPIPE could end the test process.
            const ssize_t n = send(_socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    void Serve(int _socket)
    {
        std::string head, body;
        if (!ReadRequest(_socket, head, body)) {
            close(_socket);
            return;
        }
        ReceivedRequest request = Parse(head, body);
        std::string replyBody;
        bool replyCacheable;
        {
            // The request is recorded before any answer goes out, so a client that has its reply
            // can already find the request in the record. Reply and flag are copied in the same
            // lock, so a later SetReply does not affect this answer.
            std::lock_guard lock(mutex);
            requests.push_back(request);
            replyBody = reply;
            replyCacheable = cacheable;
        }
        if (request.Path == "/reset") {
            // Lingering with a zero timeout makes close send RST instead of an orderly end.
            linger hard{1, 0};
            setsockopt(_socket, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
            close(_socket);
            return;
        }
        if (request.Path.rfind("/status/", 0) == 0) {
            const int status = std::stoi(request.Path.substr(8));
            Write(_socket, status, "status " + std::to_string(status));
        } else if (request.Path.rfind("/slow/", 0) == 0) {
            const double seconds = std::stod(request.Path.substr(6));
            std::unique_lock lock(mutex);
            // The wait releases the mutex, so other requests are recorded meanwhile. Stop ends it
            // early, and the envelope is still sent.
            stopped.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping.load(); });
            lock.unlock();
            Write(_socket, 200, Envelope());
        } else {
            Write(_socket, 200, replyBody, replyCacheable);
        }
        // Ends the sending side, then reads until the peer closes or the receive timeout passes.
        // Closing with unread input could reset the connection and lose a reply the client has not
        // read yet.
        shutdown(_socket, SHUT_WR);
        char drain[256];
        while (recv(_socket, drain, sizeof(drain), 0) > 0) {}
        close(_socket);
    }
};

EchoServer::EchoServer() : impl(std::make_unique<Impl>()) {}

EchoServer::~EchoServer() { Stop(); }

void EchoServer::Start()
{
    impl->listener = socket(AF_INET, SOCK_STREAM, 0);
    // A returned port of 0 counts as failure.
    impl->port = tessel_test::ListenOnLoopback(impl->listener, 64);
    if (impl->port == 0) throw std::runtime_error(std::string("EchoServer: cannot listen: ") + std::strerror(errno));
    if (pipe(impl->wake) != 0) throw std::runtime_error("EchoServer: pipe failed");
    impl->acceptThread = std::thread([this] { impl->AcceptLoop(); });
}

void EchoServer::Stop()
{
    // Covers a server that was not started and a repeated Stop, such as the one from the
    // destructor.
    if (!impl->acceptThread.joinable()) return;
    {
        std::lock_guard lock(impl->mutex);
        // Set under the mutex so that a /slow/ thread cannot test the flag, miss the notification
        // and then sleep its full time.
        impl->stopping = true;
    }
    impl->stopped.notify_all();
    [[maybe_unused]] const ssize_t written = write(impl->wake[1], "x", 1);
    impl->acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(impl->mutex);
        // The accept thread has ended, so the list can no longer grow. Joining happens outside the
        // lock because the serving threads need the mutex to finish.
        connections.swap(impl->connections);
    }
    for (auto& connection : connections) connection.join();
    close(impl->listener);
    close(impl->wake[0]);
    close(impl->wake[1]);
}

std::string EchoServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl->port); }

void EchoServer::SetReply(std::string _body)
{
    std::lock_guard lock(impl->mutex);
    impl->reply = std::move(_body);
}

void EchoServer::SetCacheable(bool _cacheable)
{
    std::lock_guard lock(impl->mutex);
    impl->cacheable = _cacheable;
}

std::vector<ReceivedRequest> EchoServer::Requests() const
{
    // Returns a copy, so the caller can walk it while new requests arrive.
    std::lock_guard lock(impl->mutex);
    return impl->requests;
}

size_t EchoServer::RequestCount() const
{
    std::lock_guard lock(impl->mutex);
    return impl->requests.size();
}

void EchoServer::ClearRequests()
{
    std::lock_guard lock(impl->mutex);
    impl->requests.clear();
}

} // namespace tessel_test
