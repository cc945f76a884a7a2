#pragma once
// The HTTP client's in-memory response cache. Main thread only (the client consults it in
// Send and updates it when a reply arrives). Deliberately small:
// - only GET requests, keyed by URL and request headers (a different sign-in token is a
//   different entry); requests carrying their own conditional or range headers bypass it;
// - only 200 replies that carry a validator (ETag, Last-Modified) or a positive
//   Cache-Control max-age, and not no-store or Vary: *; bodies above a size limit are skipped;
// - an entry younger than its max-age (and not no-cache) is served without the network;
//   otherwise it is revalidated with If-None-Match / If-Modified-Since;
// - least recently used entries go first when the entry or byte limit is reached.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace http::detail {

class ResponseCache {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        size_t MaxEntries = 128;
        size_t MaxBytes = 32u << 20;
        size_t MaxEntryBytes = 4u << 20;
    };

    struct Entry {
        Response Stored;          // the 200 reply as received
        std::string ETag;
        std::string LastModified;
        double MaxAge = -1.0;     // seconds; negative: none given
        bool NoCache = false;     // revalidate on every use
        Clock::time_point StoredAt;
    };

    ResponseCache() = default;
    explicit ResponseCache(Limits _limits) : limits(_limits) {}

    // The cache key of a request, or "" when the request may not use the cache at all.
    static std::string KeyFor(const Request& _request);

    // Null when absent; marks the entry as used.
    std::shared_ptr<const Entry> Find(const std::string& _key);
    static bool IsFresh(const Entry& _entry, Clock::time_point _now);
    static bool HasValidators(const Entry& _entry) { return !_entry.ETag.empty() || !_entry.LastModified.empty(); }
    // Appends If-None-Match / If-Modified-Since for _entry.
    static void AddValidators(const Entry& _entry, std::vector<Header>& _headers);

    // Keeps _response under _key when it may be stored (see above); replaces an older entry.
    void Store(const std::string& _key, const Response& _response, Clock::time_point _now);
    // The server answered 304 to a revalidation of _entry: refreshes the entry with the
    // reply's headers and returns the cached reply (status 200, FromCache).
    Response Revalidated(const std::string& _key, const Entry& _entry, const Response& _notModified,
                         Clock::time_point _now);

    void Clear();
    size_t Size() const { return entries.size(); }
    size_t Bytes() const { return bytes; }

private:
    struct Slot {
        std::shared_ptr<const Entry> Value;
        uint64_t LastUse = 0;
    };
    static Entry Describe(const Response& _response, Clock::time_point _now);
    void Put(const std::string& _key, Entry _entry);
    void Remove(std::map<std::string, Slot>::iterator _it);

    Limits limits;
    std::map<std::string, Slot> entries;
    size_t bytes = 0;
    uint64_t useCounter = 0;
};

} // namespace http::detail
