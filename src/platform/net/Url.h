#pragma once
// http::UrlOrigin: the scheme, host and port of an absolute http or https URL — what decides
// where a request (and the credential it carries) goes. Parsed by libcurl's URL parser, the
// one the client sends with, so both read a URL alike.
#include <optional>
#include <string>
#include <string_view>

namespace http {

struct UrlOrigin {
    std::string Scheme;  // "http" or "https", lower case
    std::string Host;    // lower case; an IPv6 address without brackets
    int Port = 0;        // explicit, else the scheme's default (80, 443)

    bool IsHttps() const { return Scheme == "https"; }
    friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// The origin of an absolute http or https URL with a host; nothing for anything else
// (empty, relative, another scheme, unparsable).
std::optional<UrlOrigin> OriginOf(std::string_view _url);

// _reference (absolute, or relative as in a Location header) resolved against _base;
// nothing when either does not parse.
std::optional<std::string> ResolveUrl(std::string_view _base, std::string_view _reference);

// "localhost", 127.0.0.0/8 and ::1: hosts that never leave the machine.
bool IsLoopbackHost(std::string_view _host);

} // namespace http
