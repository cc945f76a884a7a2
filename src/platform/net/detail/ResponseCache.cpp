/*
 * Keeps replies in a map ordered by key and decides when one may be stored, reused or refreshed.
 * KeyFor names the slot, Find fetches it, and IsFresh tells whether it can be served as it is;
 * otherwise AddValidators prepares a conditional request whose 304 goes to Revalidated. Store and
 * Revalidated both end in Put, which evicts by a use counter. The byte total is changed only in
 * Put, Remove and Clear, and must match the entries held.
 */
#include "platform/net/detail/ResponseCache.h"

#include <algorithm>
#include <cstdlib>

#include "platform/net/detail/HttpText.h"

namespace http::detail {

namespace {

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view Trim(std::string_view _text) {
    while (!_text.empty() && (_text.front() == ' ' || _text.front() == '\t')) _text.remove_prefix(1);
    while (!_text.empty() && (_text.back() == ' ' || _text.back() == '\t')) _text.remove_suffix(1);
    return _text;
}

struct CacheControl {
    double MaxAge = -1.0;
    bool NoCache = false;
    bool NoStore = false;
};

// Merges all Cache-Control headers of the reply; when several valid max-age values appear, the
// last one wins. For "public, max-age=60" the first round takes "public", which sets nothing, and
// the second trims " max-age=60" and sets MaxAge to 60.
CacheControl ParseCacheControl(const Response& _response) {
    CacheControl result;
    for (const Header& header : _response.Headers) {
        if (!EqualsIgnoreCase(header.Name, "Cache-Control")) continue;
        std::string_view rest = header.Value;
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string directive = ToLower(Trim(rest.substr(0, comma)));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (directive == "no-cache") {
                result.NoCache = true;
            } else if (directive == "no-store") {
                result.NoStore = true;
            } else if (directive.rfind("max-age=", 0) == 0) {
                std::string value = directive.substr(8);
                std::erase(value, '"');
                char* end = nullptr;
                double seconds = std::strtod(value.c_str(), &end);
                // Accepts the number only if strtod consumed the whole value: "60x" leaves MaxAge
                // as it was, at -1 if nothing set it before.
                if (end != value.c_str() && *end == '\0' && seconds >= 0.0) result.MaxAge = seconds;
            }
        }
    }
    return result;
}

// Put adds this figure and Remove subtracts it again, so it must give the same result both times;
// stored entries are const for that reason too. Keys and per-entry overhead are not counted.
size_t SizeOf(const Response& _response) {
    size_t size = _response.Body.size();
    for (const Header& header : _response.Headers) size += header.Name.size() + header.Value.size();
    return size;
}

// Headers a 304 may not replace in the stored reply: they describe the stored body.
bool DescribesBody(std::string_view _name) {
    return EqualsIgnoreCase(_name, "Content-Length") || EqualsIgnoreCase(_name, "Content-Encoding")
           || EqualsIgnoreCase(_name, "Transfer-Encoding") || EqualsIgnoreCase(_name, "Content-Range");
}

} // namespace

// Joins the URL and each header as a newline, the lowered name, ':' and the value. Name case does
// not matter, but header order does: the same headers sent in another order make a separate entry.
std::string ResponseCache::KeyFor(const Request& _request) {
    if (_request.GetMethod() != Method::Get || _request.GetDisableCache()) return {};
    std::string key = _request.GetUrl();
    for (const Header& header : _request.GetHeaders()) {
        std::string name = ToLower(header.Name);
        if (name == "if-none-match" || name == "if-modified-since" || name == "range" || name == "if-range") return {};
        key += '\n';
        key += name;
        key += ':';
        key += header.Value;
    }
    return key;
}

// The shared pointer keeps the entry alive for the caller even if it is evicted or replaced in the
// meantime, for instance while a revalidation is under way.
std::shared_ptr<const ResponseCache::Entry> ResponseCache::Find(const std::string& _key) {
    auto it = entries.find(_key);
    if (it == entries.end()) return nullptr;
    it->second.LastUse = ++useCounter;
    return it->second.Value;
}

// With a MaxAge of 60 an entry is fresh at 59.9 seconds and stale at exactly 60. The default of -1
// falls under the first test, so an entry without max-age is never fresh.
bool ResponseCache::IsFresh(const Entry& _entry, Clock::time_point _now) {
    if (_entry.NoCache || _entry.MaxAge <= 0.0) return false;
    return std::chrono::duration<double>(_now - _entry.StoredAt).count() < _entry.MaxAge;
}

void ResponseCache::AddValidators(const Entry& _entry, std::vector<Header>& _headers) {
    if (!_entry.ETag.empty()) _headers.push_back({"If-None-Match", _entry.ETag});
    if (!_entry.LastModified.empty()) _headers.push_back({"If-Modified-Since", _entry.LastModified});
}

ResponseCache::Entry ResponseCache::Describe(const Response& _response, Clock::time_point _now) {
    Entry entry;
    entry.Stored = _response;
    entry.Stored.FromCache = false;
    entry.ETag = std::string(_response.GetHeader("ETag"));
    entry.LastModified = std::string(_response.GetHeader("Last-Modified"));
    CacheControl control = ParseCacheControl(_response);
    entry.MaxAge = control.MaxAge;
    entry.NoCache = control.NoCache;
    entry.StoredAt = _now;
    return entry;
}

void ResponseCache::Store(const std::string& _key, const Response& _response, Clock::time_point _now) {
    // Other statuses return before touching the map, so an error reply leaves an older stored 200
    // in place.
    if (_key.empty() || _response.StatusCode != 200) return;
    CacheControl control = ParseCacheControl(_response);
    // Only "*" rules a reply out. Other Vary values need no check, since the request headers are
    // already part of the key.
    bool varyAll = Trim(_response.GetHeader("Vary")) == "*";
    Entry entry = Describe(_response, _now);
    // "max-age=0" with an ETag is stored and revalidated on each use; without a validator it could
    // never be used again, so it is refused.
    bool storable = !control.NoStore && !varyAll && SizeOf(_response) <= limits.MaxEntryBytes
                    && (HasValidators(entry) || entry.MaxAge > 0.0);
    if (!storable) {
        // A reply that may not be kept also retires what an older one left.
        if (auto it = entries.find(_key); it != entries.end()) Remove(it);
        return;
    }
    Put(_key, std::move(entry));
}

Response ResponseCache::Revalidated(const std::string& _key, const Entry& _entry, const Response& _notModified,
                                    Clock::time_point _now) {
    // Starting from the stored reply keeps its 200 status, which Store requires, and its body. If
    // the 304 has no Cache-Control, the old one stays and its max-age starts again from _now.
    Response merged = _entry.Stored;
    for (const Header& header : _notModified.Headers) {
        if (DescribesBody(header.Name)) continue;
        std::erase_if(merged.Headers, [&](const Header& _h) { return EqualsIgnoreCase(_h.Name, header.Name); });
    }
    // Adding happens in a second pass so that a header repeated in the 304 keeps all its values;
    // in a single pass, the second occurrence would erase the first.
    for (const Header& header : _notModified.Headers)
        if (!DescribesBody(header.Name)) merged.Headers.push_back(header);
    Store(_key, merged, _now);
    // Set on the returned copy only, after storing. The reply is returned even if the new headers
    // made Store drop the entry.
    merged.FromCache = true;
    return merged;
}

// Removes the old entry under the key first, so that its bytes do not cause needless evictions.
// The size is taken before _entry is moved from. With the default limits, a 129th key evicts the
// entry with the lowest LastUse, found by a linear scan.
void ResponseCache::Put(const std::string& _key, Entry _entry) {
    if (auto it = entries.find(_key); it != entries.end()) Remove(it);
    size_t size = SizeOf(_entry.Stored);
    while (!entries.empty() && (entries.size() >= limits.MaxEntries || bytes + size > limits.MaxBytes)) {
        auto oldest = std::min_element(entries.begin(), entries.end(),
                                       [](const auto& _a, const auto& _b) { return _a.second.LastUse < _b.second.LastUse; });
        Remove(oldest);
    }
    bytes += size;
    entries[_key] = Slot{std::make_shared<const Entry>(std::move(_entry)), ++useCounter};
}

void ResponseCache::Remove(std::map<std::string, Slot>::iterator _it) {
    bytes -= SizeOf(_it->second.Value->Stored);
    entries.erase(_it);
}

void ResponseCache::Clear() {
    entries.clear();
    bytes = 0;
}

} // namespace http::detail
