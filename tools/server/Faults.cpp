/*
 * Lets a request ask for its own failure. Wrap joins the request's markers into one text, parses
 * it to a FaultSpec and applies the parts in a fixed order: the delay, an immediate reset, the
 * reply itself (redirect, injected status or the inner handler), damage to that reply, and last a
 * body that breaks off halfway. Delayed requests wait on a condition variable that Stop signals,
 * so one call releases them all. A wrapped handler keeps a pointer to its Faults object, which
 * must outlive it.
 */
#include "Faults.h"

#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"

namespace tessel_server {
namespace {

// Gives the port in host byte order, ready to compare with the numbers in the request. Other
// address families, such as Unix sockets, give -1.
int Port(const sockaddr_storage& _address) {
    if (_address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(_address).sin_port);
    if (_address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(_address).sin6_port);
    return -1;
}

// The socket of the request's connection. cpp-httplib does not hand it to handlers, but the
// handler runs while the connection is open, so it is the one socket with both ports.
int ConnectionSocket(const httplib::Request& _request) {
    // With TLS, OpenSSL already knows the descriptor, so no search is needed.
    if (_request.ssl) return SSL_get_fd(_request.ssl);
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        // atoi turns "." and ".." into 0, so this test drops them with the standard streams; the
        // second half drops the descriptor that opendir itself holds.
        if (fd <= 2 || fd == ::dirfd(dir)) continue;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        // A listening socket has no peer, so the server's listener, which shares the local port,
        // drops out here.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        if (Port(local) == _request.local_port && Port(peer) == _request.remote_port) {
            found = fd;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Disconnecting a TCP socket sends a reset; the descriptor stays valid for cpp-httplib,
// whose further writes then fail and end the connection.
void ResetConnection(int _fd) {
    // Callers pass -1 when no socket was found, and for a truncated body, which ends without a
    // reset.
    if (_fd < 0) return;
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    // If the disconnect fails, zero linger time makes the later close send the reset, and shutdown
    // stops traffic until then. The descriptor is not closed here because cpp-httplib still owns
    // it.
    if (::connect(_fd, &unspecified, sizeof unspecified) != 0) {
        linger hard{1, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::shutdown(_fd, SHUT_RDWR);
    }
}

// The whole text must be the number: "12x" stops before the end and fails, as do empty and
// overflowing texts.
bool ParseInt(std::string_view _text, int& _out) {
    auto [end, error] = std::from_chars(_text.data(), _text.data() + _text.size(), _out);
    return error == std::errc() && end == _text.data() + _text.size();
}

} // namespace

// Reads the items from left to right, a later one replacing an earlier one of its kind:
// "reset,truncate" ends as Truncate. The first item not understood fails the whole text.
engine::Result<FaultSpec> FaultSpec::Parse(std::string_view _text) {
    using R = engine::Result<FaultSpec>;
    FaultSpec fault;
    while (!_text.empty()) {
        size_t comma = _text.find(',');
        std::string_view item = _text.substr(0, comma);
        // "delay=5,,reset" yields "delay=5", an empty item that is skipped, and "reset".
        _text = comma == std::string_view::npos ? std::string_view() : _text.substr(comma + 1);
        if (item.empty()) continue;
        // Splits at the first separator only, so "redirect=localhost:8080" keeps the port in its
        // value.
        size_t equals = item.find_first_of("=:");
        std::string_view name = item.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        int number = 0;
        // A value out of range fails the condition and falls through to the last branch, so
        // "delay=700000" is reported as an unknown fault.
        if (name == "delay" && ParseInt(value, number) && number >= 0 && number <= 600000) {
            fault.DelayMs = number;
        } else if (name == "status" && ParseInt(value, number) && number >= 100 && number <= 599) {
            fault.Status = number;
        } else if (name == "reset" && equals == std::string_view::npos) {
            fault.Ending = Break::Reset;
        } else if (name == "reset" && value == "mid") {
            fault.Ending = Break::ResetMidBody;
        } else if (item == "truncate") {
            fault.Ending = Break::Truncate;
        } else if (item == "malformed-json") {
            fault.MalformedJson = true;
        } else if (name == "redirect" && !value.empty() && value.find_first_of("/?#@ ") == std::string_view::npos) {
            // The characters refused above would start a path, query, fragment or user part in the
            // Location, where only host and port belong.
            fault.RedirectHost = value;
        } else if (item == "wrong-type") {
            fault.WrongType = true;
        } else {
            return R::Failure("unknown fault \"" + std::string(item) + "\"");
        }
    }
    return R::Success(fault);
}

// The prefix group does not capture, so the capture numbers in the route's own pattern stay the
// same in both modes.
std::string Faults::Route(std::string_view _pattern) const {
    return (enabled ? std::string("(?:/_fault/[^/]+)?") : std::string()) + std::string(_pattern);
}

// Joins header, query and path in this order. As later items win in Parse, the path overrides the
// query and the query overrides the header.
std::string Faults::SpecOf(const httplib::Request& _request) const {
    std::string fault = _request.get_header_value(kHeader);
    auto add = [&](const std::string& _more) {
        if (_more.empty()) return;
        if (!fault.empty()) fault += ',';
        fault += _more;
    };
    add(_request.get_param_value(kQueryParameter));
    const std::string prefix = kPathPrefix;
    if (_request.path.rfind(prefix, 0) == 0) {
        size_t end = _request.path.find('/', prefix.size());
        // For "/_fault/reset/echo" the prefix is 8 characters and the next slash is at 13, which
        // leaves "reset".
        add(_request.path.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size()));
    }
    return fault;
}

// The predicate is tested before waiting too, so a delay begun after Stop returns false at once. A
// full wait returns true.
bool Faults::Sleep(int _ms) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, std::chrono::milliseconds(_ms), [this] { return stopping; });
}

void Faults::Stop() {
    {
        // Setting the flag under the lock keeps a waiter from testing it and falling asleep
        // between the change and the notification.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
}

httplib::Server::Handler Faults::Wrap(httplib::Server::Handler _inner) {
    if (!enabled) return _inner;
    return [this, inner = std::move(_inner)](const httplib::Request& _request, httplib::Response& _response) {
        std::string text = SpecOf(_request);
        if (text.empty()) {
            inner(_request, _response);
            return;
        }
        auto parsed = FaultSpec::Parse(text);
        if (!parsed) {
            _response.status = 400;
            _response.set_content(parsed.Error() + "\n", "text/plain; charset=utf-8");
            return;
        }
        const FaultSpec& fault = parsed.Value();
        engine::Log::Info("fault " + text + " on " + _request.method + " " + _request.path);
        if (fault.DelayMs > 0 && !Sleep(fault.DelayMs)) return;
        // The reset comes before the inner handler, so the route's work is not done.
        if (fault.Ending == FaultSpec::Break::Reset) {
            ResetConnection(ConnectionSocket(_request));
            return;
        }

        if (!fault.RedirectHost.empty()) {
            std::string target = _request.path;
            if (target.rfind(kPathPrefix, 0) == 0) {
                size_t end = target.find('/', std::string_view(kPathPrefix).size());
                // Dropping the prefix keeps the redirected request from asking for the same fault
                // again: "/_fault/redirect=HOST/echo" becomes "/echo".
                target = end == std::string::npos ? "/" : target.substr(end);
            }
            std::string query;
            for (const auto& [key, value] : _request.params) {
                if (key == kQueryParameter) continue;
                // The parameters are stored decoded, so they are encoded again here.
                query += (query.empty() ? "?" : "&") + httplib::detail::encode_query_param(key) + "=" +
                         httplib::detail::encode_query_param(value);
            }
            _response.status = 302;
            _response.set_header("Location", (_request.ssl ? "https://" : "http://") + fault.RedirectHost + target + query);
        } else if (fault.Status) {
            _response.status = *fault.Status;
            // HTTP allows no body with 1xx, 204 or 304.
            if (*fault.Status >= 200 && *fault.Status != 204 && *fault.Status != 304) {
                nlohmann::ordered_json body = {{"code", *fault.Status}, {"msg", "injected status"}, {"data", nlohmann::json::object()}};
                _response.set_content(body.dump(), "application/json; charset=utf-8");
            }
        } else {
            inner(_request, _response);
        }

        if (fault.MalformedJson) _response.body.resize(_response.body.size() / 2);
        if (fault.WrongType) {
            // set_header adds a header beside an existing one, so the old type must go first.
            _response.headers.erase("Content-Type");
            _response.set_header("Content-Type", "text/html; charset=utf-8");
        }
        if (fault.Ending == FaultSpec::Break::Truncate || fault.Ending == FaultSpec::Break::ResetMidBody) {
            // The provider runs after this handler has returned, so it shares ownership of the
            // body instead of referring to the response.
            auto body = std::make_shared<std::string>(std::move(_response.body));
            _response.body.clear();
            int fd = fault.Ending == FaultSpec::Break::ResetMidBody ? ConnectionSocket(_request) : -1;
            std::string type = _response.get_header_value("Content-Type");
            _response.headers.erase("Content-Type");
            _response.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type,
                                      [body, fd](size_t _offset, size_t _length, httplib::DataSink& _sink) {
                                          // A body of 101 bytes sends 50; the next call, at offset
                                          // 50, fails although the declared length was 101.
                                          size_t half = body->size() / 2;
                                          if (_offset < half) {
                                              _sink.write(body->data() + _offset, std::min(_length, half - _offset));
                                              return true;
                                          }
                                          // Failing the provider makes cpp-httplib drop the connection.
                                          ResetConnection(fd);
                                          return false;
                                      });
        }
    };
}

} // namespace tessel_server
