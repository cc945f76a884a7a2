/*
 * Text routines built on two character tests: LowerAscii underlies the case-insensitive comparison
 * and lowering, and IsUnreserved decides which bytes form encoding leaves alone. Status phrases
 * come from a sorted table by binary search, and header names are judged secret by suffix or by a
 * short list, both through EqualsIgnoreCase. Nothing here keeps state between calls, so the order
 * of calls does not matter.
 */
#include "platform/net/detail/HttpText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace http::detail {

namespace {

// Changes A to Z alone, whatever the locale; bytes of UTF-8 sequences pass through unchanged.
char LowerAscii(char _c) { return (_c >= 'A' && _c <= 'Z') ? static_cast<char>(_c - 'A' + 'a') : _c; }

// The form-urlencoded set rather than the one for URI components: '*' stays as it is, while '~'
// gets escaped.
bool IsUnreserved(unsigned char _c) {
    return (_c >= 'A' && _c <= 'Z') || (_c >= 'a' && _c <= 'z') || (_c >= '0' && _c <= '9') || _c == '-' || _c == '.'
           || _c == '_' || _c == '*';
}

// Iterates as unsigned char so that a byte above 0x7F gives a table index from 0 to 15: 0xE9
// splits into 14 and 9 and becomes "%E9". A literal '+' is escaped as "%2B", which keeps it
// distinct from an encoded space.
void AppendEncoded(std::string& _out, std::string_view _text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (unsigned char c : _text) {
        if (IsUnreserved(c)) {
            _out += static_cast<char>(c);
        } else if (c == ' ') {
            _out += '+';
        } else {
            _out += '%';
            _out += Hex[c >> 4];
            _out += Hex[c & 0x0F];
        }
    }
}

// Sorted by code for the binary search below.
constexpr std::array<std::pair<int, std::string_view>, 63> ReasonPhrases = {{
    {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
    {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
    {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
    {208, "Already Reported"}, {226, "IM Used"},
    {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
    {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
    {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
    {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"},
    {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
    {422, "Unprocessable Content"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
    {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
    {510, "Not Extended"}, {511, "Network Authentication Required"}, {599, "Network Connect Timeout Error"},
}};

constexpr std::array<std::string_view, 5> SecretHeaders = {"passport", "authorization", "proxy-authorization", "cookie",
                                                           "set-cookie"};

} // namespace

// The size test must come first, because std::equal reads as many characters from _b as _a has.
bool EqualsIgnoreCase(std::string_view _a, std::string_view _b) {
    return _a.size() == _b.size()
           && std::equal(_a.begin(), _a.end(), _b.begin(), [](char _x, char _y) { return LowerAscii(_x) == LowerAscii(_y); });
}

std::string ToLower(std::string_view _text) {
    std::string out(_text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string FormEncode(const std::vector<Header>& _fields) {
    std::string out;
    for (const Header& field : _fields) {
        // Every pair adds at least its '=', so a non-empty out means a pair came before, even one
        // with an empty name: {a,1},{b,""} gives "a=1&b=".
        if (!out.empty()) out += '&';
        AppendEncoded(out, field.Name);
        out += '=';
        AppendEncoded(out, field.Value);
    }
    return out;
}

std::string_view StandardReasonPhrase(int _statusCode) {
    auto it = std::lower_bound(ReasonPhrases.begin(), ReasonPhrases.end(), _statusCode,
                               [](const auto& _entry, int _code) { return _entry.first < _code; });
    // lower_bound yields the first code not below the one asked for, so a gap must be ruled out:
    // 306 lands on 307 and gives an empty view, and 600 lands on end().
    return (it != ReasonPhrases.end() && it->first == _statusCode) ? it->second : std::string_view();
}

// The length test guards the subtraction, which would wrap for names under three characters. The
// suffix needs no separator before it, so "Monkey" counts as secret too.
bool IsSecretHeader(std::string_view _name) {
    // Services' application keys travel in headers of their own ("X-LC-Key", "X-Api-Key").
    if (_name.size() >= 3 && EqualsIgnoreCase(_name.substr(_name.size() - 3), "key")) return true;
    return std::any_of(SecretHeaders.begin(), SecretHeaders.end(),
                       [&](std::string_view _secret) { return EqualsIgnoreCase(_name, _secret); });
}

} // namespace http::detail
