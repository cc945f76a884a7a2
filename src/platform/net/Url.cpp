/*
 * Reduces URLs to their origin, resolves references and recognises loopback hosts, with libcurl's
 * URL API doing the parsing. OriginOf and ResolveUrl each work on a fresh handle that frees itself
 * on every return path, and calls share no state. The redirect check in CurlWorker chains them: it
 * resolves a Location, takes the origin of the result and compares origins, so the normalising
 * done here decides which URLs count as the same origin.
 */
#include "platform/net/Url.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include <curl/curl.h>

namespace http {

namespace {

struct UrlDeleter {
    void operator()(CURLU* _url) const { curl_url_cleanup(_url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> Part(CURLU* _url, CURLUPart _part, unsigned _flags = 0) {
    char* text = nullptr;
    if (curl_url_get(_url, _part, &text, _flags) != CURLUE_OK) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

std::string Lower(std::string _text) {
    std::transform(_text.begin(), _text.end(), _text.begin(), [](unsigned char _c) { return char(std::tolower(_c)); });
    return _text;
}

} // namespace

std::optional<UrlOrigin> OriginOf(std::string_view _url) {
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(_url).c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = Part(url.get(), CURLUPART_SCHEME);
    auto host = Part(url.get(), CURLUPART_HOST);
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, so https with and
    // without :443 compare equal.
    auto port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || host->empty()) return std::nullopt;
    UrlOrigin origin{Lower(*scheme), Lower(*host), std::atoi(port->c_str())};
    if (origin.Scheme != "http" && origin.Scheme != "https") return std::nullopt;
    // curl hands out an IPv6 host with its brackets: "[::1]" becomes "::1", the form
    // IsLoopbackHost compares with.
    if (origin.Host.size() > 2 && origin.Host.front() == '[' && origin.Host.back() == ']')
        origin.Host = origin.Host.substr(1, origin.Host.size() - 2);
    return origin;
}

std::optional<std::string> ResolveUrl(std::string_view _base, std::string_view _reference) {
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(_base).c_str(), 0) != CURLUE_OK) return std::nullopt;
    // On a handle that already holds a URL, curl resolves a relative one against it.
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(_reference).c_str(), 0) != CURLUE_OK) return std::nullopt;
    return Part(url.get(), CURLUPART_URL);
}

bool IsLoopbackHost(std::string_view _host) {
    std::string host = Lower(std::string(_host));
    if (host == "localhost" || host == "::1") return true;
    // 127.x.y.z written as a dotted quad.
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    size_t i = 0;
    // With <= a trailing dot still gets its turn: "127.0.0.1." ends in an empty part and fails.
    // "127.0.1" passes each part check but counts only three parts.
    while (i <= host.size()) {
        size_t dot = host.find('.', i);
        std::string_view part = std::string_view(host).substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char _c) { return _c >= '0' && _c <= '9'; }) ||
            std::atoi(std::string(part).c_str()) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    return parts == 4;
}

} // namespace http
