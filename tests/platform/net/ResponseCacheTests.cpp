/*
 * Drives the response cache directly, with no server or engine: hand-built replies go in through
 * Store or Revalidated and come back through Find, and static helpers derive keys, freshness and
 * conditional headers. The time is an argument of the calls that need it, so expiry is tested by
 * adding seconds to one clock reading instead of waiting. Tests that store replies build their own
 * caches, so no entry carries over from one test to another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/net/detail/ResponseCache.h"

namespace {

using http::Header;
using http::Method;
using http::Request;
using http::Response;
using http::detail::ResponseCache;

// The default body is four bytes long, which the revalidation test relies on for its
// Content-Length of 4. The reason stays "OK" even for a 404 or 304; no test here reads it.
Response Reply(int _status, std::vector<Header> _headers, std::string _body = "body") {
    Response response;
    response.StatusCode = _status;
    response.Reason = "OK";
    response.Headers = std::move(_headers);
    response.Body = std::move(_body);
    return response;
}

TEST(ResponseCache, StoresOnlyWhatCanBeRevalidatedOrIsFresh) {
    struct Case {
        const char* Name;
        Response Reply;
        bool Stored;
    };
    // The no-store, vary and 404 rows also carry an ETag, which is enough on its own in the first
    // row, so they show that each of these conditions overrides a usable validator.
    const std::vector<Case> cases = {
        {"etag", Reply(200, {{"ETag", "\"a\""}}), true},
        {"last-modified", Reply(200, {{"Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT"}}), true},
        {"max-age", Reply(200, {{"Cache-Control", "public, max-age=30"}}), true},
        {"no validator", Reply(200, {{"Content-Type", "text/plain"}}), false},
        {"max-age zero", Reply(200, {{"Cache-Control", "max-age=0"}}), false},
        {"no-store", Reply(200, {{"ETag", "\"a\""}, {"Cache-Control", "no-store"}}), false},
        {"vary all", Reply(200, {{"ETag", "\"a\""}, {"Vary", "*"}}), false},
        {"not 200", Reply(404, {{"ETag", "\"a\""}}), false},
        {"too large", Reply(200, {{"ETag", "\"a\""}}, std::string(2000, 'x')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new cache per row makes Size() the verdict on that row alone. The last row's 2000-byte
        // body fits the total of 100000 but exceeds the 1000 allowed for one entry.
        ResponseCache cache(ResponseCache::Limits{8, 100000, 1000});
        cache.Store("k", c.Reply, ResponseCache::Clock::now());
        EXPECT_EQ(cache.Size(), c.Stored ? 1u : 0u);
    }
}

TEST(ResponseCache, KeyDependsOnMethodSwitchAndRequestHeaders) {
    auto get = Request::Create(Method::Get, "https://example.test/a");
    auto other = Request::Create(Method::Get, "https://example.test/a");
    // The two GETs differ only in this header, so a reply fetched with one token is not found
    // under the key of a request with another.
    other->AddHeader("passport", "token-2");
    EXPECT_NE(ResponseCache::KeyFor(*get), "");
    EXPECT_NE(ResponseCache::KeyFor(*get), ResponseCache::KeyFor(*other));

    auto post = Request::Create(Method::Post, "https://example.test/a");
    auto disabled = Request::Create(Method::Get, "https://example.test/a");
    disabled->SetDisableCache(true);
    auto ownConditional = Request::Create(Method::Get, "https://example.test/a");
    ownConditional->AddHeader("If-None-Match", "\"x\"");
    // An empty key means the request bypasses the cache. A caller that sets its own If-None-Match
    // is included, since it is doing its own revalidation.
    for (const auto& request : {post, disabled, ownConditional}) EXPECT_EQ(ResponseCache::KeyFor(*request), "");
}

TEST(ResponseCache, FreshnessFollowsMaxAgeAndNoCache) {
    ResponseCache cache;
    auto now = ResponseCache::Clock::now();
    cache.Store("fresh", Reply(200, {{"Cache-Control", "max-age=10"}}), now);
    // The ETag gets this reply stored although no-cache denies it any fresh period: it is stale
    // even at age zero, despite max-age=10.
    cache.Store("revalidate", Reply(200, {{"Cache-Control", "max-age=10, no-cache"}, {"ETag", "\"e\""}}), now);
    auto fresh = cache.Find("fresh");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(ResponseCache::IsFresh(*fresh, now + std::chrono::seconds(9)));
    EXPECT_FALSE(ResponseCache::IsFresh(*fresh, now + std::chrono::seconds(11)));
    EXPECT_FALSE(ResponseCache::IsFresh(*cache.Find("revalidate"), now));

    std::vector<Header> headers;
    // Only an ETag was stored, so exactly one conditional header is added, with the quotes kept as
    // part of the value.
    ResponseCache::AddValidators(*cache.Find("revalidate"), headers);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].Name, "If-None-Match");
    EXPECT_EQ(headers[0].Value, "\"e\"");
}

TEST(ResponseCache, RevalidationKeepsTheBodyAndTakesTheNewHeaders) {
    ResponseCache cache;
    auto now = ResponseCache::Clock::now();
    cache.Store("k", Reply(200, {{"ETag", "\"1\""}, {"Content-Length", "4"}, {"X-Old", "a"}}), now);
    auto entry = cache.Find("k");
    // The 304 has no body, so its Content-Length of 0 must not replace the stored 4 that describes
    // the kept body. Its ETag does replace the old one, both in the merged reply and in the cache,
    // so the next revalidation asks about "2". X-Old, which the 304 doesn't mention, survives.
    Response merged = cache.Revalidated("k", *entry, Reply(304, {{"ETag", "\"2\""}, {"Content-Length", "0"}}, ""), now);
    EXPECT_EQ(merged.StatusCode, 200);
    EXPECT_TRUE(merged.FromCache);
    EXPECT_EQ(merged.Body, "body");
    EXPECT_EQ(merged.GetHeader("ETag"), "\"2\"");
    EXPECT_EQ(merged.GetHeader("Content-Length"), "4");
    EXPECT_EQ(merged.GetHeader("X-Old"), "a");
    EXPECT_EQ(cache.Find("k")->ETag, "\"2\"");
}

TEST(ResponseCache, LeastRecentlyUsedEntriesGoFirst) {
    ResponseCache cache(ResponseCache::Limits{2, 100000, 1000});
    auto now = ResponseCache::Clock::now();
    cache.Store("a", Reply(200, {{"ETag", "1"}}), now);
    cache.Store("b", Reply(200, {{"ETag", "1"}}), now);
    // The result is ignored because the lookup itself counts as a use: it makes b the oldest
    // entry, so storing c in a cache of two evicts b. Without it, a would go.
    cache.Find("a");
    cache.Store("c", Reply(200, {{"ETag", "1"}}), now);
    EXPECT_TRUE(cache.Find("a"));
    EXPECT_FALSE(cache.Find("b"));
    EXPECT_TRUE(cache.Find("c"));

    // Either 20-byte body fits within 30 bytes, but both together need 40, so the byte limit
    // evicts an entry long before the limit of eight entries matters.
    ResponseCache bytes(ResponseCache::Limits{8, 30, 30});
    bytes.Store("x", Reply(200, {{"ETag", "1"}}, std::string(20, 'x')), now);
    bytes.Store("y", Reply(200, {{"ETag", "1"}}, std::string(20, 'y')), now);
    EXPECT_EQ(bytes.Size(), 1u);
    EXPECT_LE(bytes.Bytes(), 30u);
}

} // namespace
