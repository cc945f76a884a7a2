/*
 * Cuts a URL into scheme, path and arguments by narrowing string views. Parse accepts the text
 * before the first colon only if it is a well-formed scheme, which is the one way it can fail. It
 * drops the fragment before looking for the query, so a "?" behind a "#" starts no arguments.
 */
#include "platform/web/WebViewMessage.h"

#include <cctype>

namespace web {

namespace {

int HexValue(char _c) {
    if (_c >= '0' && _c <= '9') return _c - '0';
    if (_c >= 'a' && _c <= 'f') return _c - 'a' + 10;
    if (_c >= 'A' && _c <= 'F') return _c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as written.
std::string PercentDecode(std::string_view _text) {
    std::string out;
    out.reserve(_text.size());
    for (size_t i = 0; i < _text.size(); ++i) {
        // The bound keeps both digits inside the text, so a cut-off "%4" at the end is copied
        // unchanged. For "%2F" high is 2 and low is 15, which gives byte 47, a slash.
        if (_text[i] == '%' && i + 2 < _text.size()) {
            const int high = HexValue(_text[i + 1]);
            const int low = HexValue(_text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(_text[i]);
    }
    return out;
}

bool IsSchemeText(std::string_view _scheme) {
    if (_scheme.empty() || !std::isalpha(static_cast<unsigned char>(_scheme[0]))) return false;
    for (char c : _scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

} // namespace

std::optional<WebViewMessage> WebViewMessage::Parse(std::string_view _url) {
    const size_t colon = _url.find(':');
    if (colon == std::string_view::npos || !IsSchemeText(_url.substr(0, colon))) return std::nullopt;

    WebViewMessage message;
    message.RawMessage = std::string(_url);
    for (char c : _url.substr(0, colon)) message.Scheme.push_back(char(std::tolower(static_cast<unsigned char>(c))));

    std::string_view rest = _url.substr(colon + 1);
    if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const size_t question = rest.find('?');
    message.Path = std::string(rest.substr(0, question));
    if (question == std::string_view::npos) return message;

    std::string_view query = rest.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Empty pairs, as in "a=1&&b=2", add nothing, but "=5" adds an argument with an empty
        // name.
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        // Splitting comes before decoding, so an encoded "%26" or "%3D" lands inside a name or
        // value instead of dividing it.
        const std::string name = PercentDecode(pair.substr(0, equals));
        message.Args[name] = equals == std::string_view::npos ? std::string() : PercentDecode(pair.substr(equals + 1));
    }
    return message;
}

} // namespace web
