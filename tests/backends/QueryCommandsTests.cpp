// The three query commands against loopback services that speak each store's wire format.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "platform/net/HttpClient.h"
#include "support/StoreFixture.h"

namespace {

using backends_test::DataStoreStub;
using backends_test::Outcome;
using backends_test::Store;
using backends_test::StoreTest;
using engine::LogLevel;
using SQLModule::Runtime::AppDataOfServerResponse;

// Loads a stub with data, runs a command, mostly through Run(), and compares the callbacks
// collected in an Outcome, the request as the stub recorded it, and the log. The stub, settings
// and log are shared by all runs in a test, so recorded requests accumulate. An override stays on
// a stub for its lifetime, which is why some tests create a second stub and point the settings at
// it.
constexpr const char* kNull = "AppDataOfServerResponse is null!";

// The one record a query delivered; fails the test when there was anything else.
AppDataOfServerResponse Single(const Outcome& _outcome) {
    // front() is evaluated only when the expectation fails, so an empty failure list is not read.
    EXPECT_TRUE(_outcome.Failures.empty()) << _outcome.Failures.front();
    EXPECT_EQ(_outcome.Successes.size(), 1u);
    // ASSERT cannot be used in a function that returns a value, so this check guards the indexing
    // below and hands back a default record instead.
    if (_outcome.Successes.size() != 1 || _outcome.Successes[0].size() != 1) {
        ADD_FAILURE() << "expected one success with one record";
        return {};
    }
    return _outcome.Successes[0][0];
}

TEST_F(StoreTest, LeanCloudQueryWithItsHeadersDeliversTheFirstMatchingRecord) {
    // Two objects match castle and the stub returns both in stored order, so the command itself
    // must pick the first; tower is filtered out by the stub.
    stub.SetLeanCloud(kAppId, kAppKey, R"([
        {"objectId": "1", "AppUniqueId": "castle", "appName": "first", "appAndroidURL": "https://cdn/castle-a.json",
         "createdAt": "2015-06-29T01:39:35.931Z", "updatedAt": "2015-06-29T09:39:35+08:00"},
        {"objectId": "2", "AppUniqueId": "castle", "appName": "second"},
        {"objectId": "3", "AppUniqueId": "tower", "appName": "tower"}])");
    // With tracing on, the key checks below cover the traced request headers too.
    http::Client::Current().SetTraceEnabled(true);

    const AppDataOfServerResponse app = Single(Run(Store::LeanCloud, "castle"));
    EXPECT_EQ(app.appName, "first");
    EXPECT_EQ(app.appAndroidURL, "https://cdn/castle-a.json");
    EXPECT_EQ(app.createdAt.ToString(), "2015-06-29T01:39:35.931Z");
    // 09:39:35 at +08:00 is 01:39:35 in UTC; a missing fraction prints as .000.
    EXPECT_EQ(app.updatedAt.ToString(), "2015-06-29T01:39:35.000Z");

    const auto seen = stub.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "GET");
    EXPECT_EQ(seen[0].Target, "/1.1/classes/AppDataOfServerResponse?where=%7B%22AppUniqueId%22%3A%22castle%22%7D");
    // Headers can repeat, so one that is absent or sent twice yields "?" and fails the comparison.
    auto header = [&](const char* _name) { return seen[0].Headers.count(_name) == 1 ? seen[0].Headers.find(_name)->second : "?"; };
    EXPECT_EQ(header("X-LC-Id"), kAppId);
    EXPECT_EQ(header("X-LC-Key"), kAppKey);
    EXPECT_EQ(header("Content-Type"), "application/json");

    // The reply goes to the information log; the key never reaches any log, not even the trace.
    EXPECT_TRUE(log.ContainsPart(LogLevel::Info, R"("appName":"second")"));
    EXPECT_TRUE(log.ContainsPart(LogLevel::Info, "X-LC-Key: <hidden>"));
    for (const engine::LogEntry& entry : log.Entries()) EXPECT_EQ(entry.Text.find(kAppKey), std::string::npos) << entry.Text;
}

TEST_F(StoreTest, FirebaseReadsTheNodeAndDeliversItsFirstRecord) {
    stub.SetFirebaseData(R"({"castle": {"results": [{"appName": "first"}, {"appName": "second"}]},
                             "tower": {"results": [{"appName": "tower"}]}})");
    // The base may end with a slash or not; both must join to the same target.
    for (const std::string& base : {stub.Origin() + "/db/", stub.Origin() + "/db"}) {
        SCOPED_TRACE(base);
        config.Set("FirebaseBaseUrl", base);
        EXPECT_EQ(Single(Run(Store::Firebase, "castle")).appName, "first");
        EXPECT_EQ(stub.Requests().back().Target, "/db/castle.json");
    }
}

TEST_F(StoreTest, CustomRestAPIPostsTheIdentifierInBothFields) {
    // The space, &, / and = need escaping in a form value; a bare & would end it after "castle ".
    // The stub looks the reply up by the decoded identifier, so a record arrives only if the text
    // survives the round trip.
    const std::string id = "castle & co/1=2";
    stub.SetCustomReply(id, R"({"id": 7, "appName": "castle", "appiOSURL": "https://cdn/castle-i.json", "status": "Release"})");

    const AppDataOfServerResponse app = Single(Run(Store::Custom, id));
    EXPECT_EQ(app.id, 7);
    EXPECT_EQ(app.appiOSURL, "https://cdn/castle-i.json");
    EXPECT_EQ(app.status, "Release");

    const auto seen = stub.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "POST");
    EXPECT_EQ(seen[0].Body, "action=getapp&appUniqueId=castle+%26+co%2F1%3D2&appName=castle+%26+co%2F1%3D2");
}

// What a store leaves out of a record takes the record's defaults; dates read as ISO 8601.
TEST_F(StoreTest, MissingFieldsDecodeWithTheirDefaults) {
    // "bare" leaves fields out and "nulls" sets several to an explicit null; both must end in the
    // same defaults.
    stub.SetFirebaseData(R"({
        "bare": {"results": [{"appName": "bare"}]},
        "nulls": {"results": [{"status": null, "appiOSURL": null, "appAndroidURL": null, "createdAt": null}]},
        "full": {"results": [{"id": 3, "appName": "full", "appiOSURL": "i", "appAndroidURL": "a", "status": "Release",
                              "appUniqueId": "full", "updatedAt": "2026-12-25T18:32:05.5-01:30",
                              "createdAt": "2026-01-01"}]}})");
    const AppDataOfServerResponse bare = Single(Run(Store::Firebase, "bare"));
    const AppDataOfServerResponse nulls = Single(Run(Store::Firebase, "nulls"));
    for (const AppDataOfServerResponse& app : {bare, nulls}) {
        EXPECT_EQ(app.status, "Dev");
        EXPECT_EQ(app.appiOSURL, "Empty");
        EXPECT_EQ(app.appAndroidURL, "Empty");
        EXPECT_EQ(app.id, 0);
        EXPECT_FALSE(app.createdAt.IsSet());
        EXPECT_FALSE(app.updatedAt.IsSet());
    }
    const AppDataOfServerResponse full = Single(Run(Store::Firebase, "full"));
    EXPECT_EQ(full.status, "Release");
    EXPECT_EQ(full.appiOSURL, "i");
    EXPECT_EQ(full.appAndroidURL, "a");
    EXPECT_EQ(full.appUniqueId, "full");
    // 18:32:05.5 at -01:30 is 20:02:05.5 in UTC.
    EXPECT_EQ(full.updatedAt.ToString(), "2026-12-25T20:02:05.500Z");
    // A date without a time is read as midnight UTC.
    EXPECT_EQ(full.createdAt.ToString(), "2026-01-01T00:00:00.000Z");
}

TEST_F(StoreTest, NoRecordEndsInTheNullMessage) {
    // The only stored object belongs to tower, so the castle condition matches nothing and the
    // stub answers with an empty results list.
    stub.SetLeanCloud(kAppId, kAppKey, R"([{"AppUniqueId": "tower"}])");
    stub.SetFirebaseData(R"({"castle": {"results": []}, "tower": {"appName": "not in results"}})");
    stub.SetCustomReply("castle", "null");
    stub.SetCustomReply("tower", " \n");
    // Unknown identifiers differ by store: the Firebase stub answers null for a missing node, the
    // custom one leaves the body empty. All of these count as no record, not as a decoding error.
    const struct {
        Store Kind;
        const char* Id;
        const char* Case;
    } cases[] = {
        {Store::LeanCloud, "castle", "{\"results\": []}"},
        {Store::Firebase, "castle", "empty results"},
        {Store::Firebase, "tower", "a node without results"},
        {Store::Firebase, "nowhere", "a missing node (null)"},
        {Store::Custom, "castle", "null"},
        {Store::Custom, "tower", "blank body"},
        {Store::Custom, "nowhere", "empty body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(backends_test::Name(c.Kind)) + ": " + c.Case);
        const Outcome outcome = Run(c.Kind, c.Id);
        EXPECT_TRUE(outcome.Successes.empty());
        EXPECT_EQ(outcome.Failures, (std::vector<std::string>{kNull}));
    }
}

TEST_F(StoreTest, TransportErrorsReachTheFailureCallbackWithTheirText) {
    for (Store store : {Store::Custom, Store::Firebase, Store::LeanCloud}) {
        SCOPED_TRACE(backends_test::Name(store));
        stub.SetOverride(503, R"({"error": "busy"})");
        EXPECT_EQ(Run(store, "castle").Failures, (std::vector<std::string>{"HTTP/1.1 503 Service Unavailable"}));
    }
    // LeanCloud refuses a wrong key.
    DataStoreStub fresh;  // no override
    // The shared stub still answers 503, so the key check needs another one. It expects a
    // different key from the kAppKey the command sends, which gives 401.
    fresh.SetLeanCloud(kAppId, "another-key-entirely-123", "[]");
    config.Set("LeanCloudBaseUrl", fresh.Origin());
    EXPECT_EQ(Run(Store::LeanCloud, "castle").Failures, (std::vector<std::string>{"HTTP/1.1 401 Unauthorized"}));

    // Nobody listens: the transport's own text.
    std::string closed;
    {
        // Destroying this stub at the end of the block stops its server, leaving an address on
        // which nothing listens.
        DataStoreStub gone;
        closed = gone.Origin();
    }
    config.Set("RestAPIGateway", closed + DataStoreStub::kCustomPath);
    config.Set("FirebaseBaseUrl", closed + "/db/");
    config.Set("LeanCloudBaseUrl", closed);
    for (Store store : {Store::Custom, Store::Firebase, Store::LeanCloud}) {
        SCOPED_TRACE(backends_test::Name(store));
        const Outcome outcome = Run(store, "castle");
        ASSERT_EQ(outcome.Failures.size(), 1u);
        EXPECT_TRUE(outcome.Successes.empty());
        // Leaving out the first letter lets both "Connect" and "connect" match.
        EXPECT_NE(outcome.Failures[0].find("onnect"), std::string::npos) << outcome.Failures[0];
    }
}

TEST_F(StoreTest, UndecodableRepliesAreLoggedAndCallNothing) {
    // One body serves all three stores: the bad field sits inside results for Firebase and
    // LeanCloud and at the top level for the custom function.
    const struct {
        const char* Body;
        const char* Logged;
    } bodies[] = {
        {"<html>busy</html>", "not JSON"},
        {R"({"results": [{"id": "seven"}], "id": "seven"})", "expected an integer, got a string"},
        {R"({"results": [{"createdAt": "yesterday"}], "createdAt": "yesterday"})", "expected an ISO 8601 date-time"},
    };
    for (const auto& body : bodies) {
        for (Store store : {Store::Custom, Store::Firebase, Store::LeanCloud}) {
            SCOPED_TRACE(std::string(backends_test::Name(store)) + ": " + body.Body);
            stub.SetOverride(200, body.Body);
            // Otherwise an error left by the preceding body would end the wait early and satisfy
            // the prefix check.
            log.Clear();
            const std::string logged = std::string(backends_test::Name(store)) + ": cannot decode the reply: ";
            // No callback comes here, so the wait ends on the log entry; without that condition
            // each run would last the full five seconds.
            EXPECT_EQ(Run(store, "castle", [&] { return log.ContainsPart(LogLevel::Error, logged); }).Calls(), 0u);
            EXPECT_TRUE(log.ContainsPart(LogLevel::Error, logged));
            EXPECT_TRUE(log.ContainsPart(LogLevel::Error, body.Logged));
        }
    }
}

nlohmann::json Record(const std::string& _appName, const char* _appUniqueId = nullptr) {
    nlohmann::json record;
    // Firebase finds a record by its node's path, so the identifier column is written only for the
    // LeanCloud objects.
    if (_appUniqueId) record["AppUniqueId"] = _appUniqueId;
    record["appName"] = _appName;
    return record;
}

nlohmann::json Node(const std::string& _appName) {
    nlohmann::json node;
    node["results"] = nlohmann::json::array({Record(_appName)});
    return node;
}

// Outside input in the URL: whatever the identifier holds, it names one node, never another.
TEST_F(StoreTest, FirebaseIdentifierReadsOnlyTheNodeItNames) {
    // Several of these change meaning if pasted into a URL: ? starts the query, # the fragment. In
    // a%2Fb the percent sign itself must be escaped; otherwise the stub would decode it to a/b and
    // deliver "right a/b".
    const char* ids[] = {"a/b", "a?b", "a#b", "say \"hi\"", "a&b", "..", "a%2Fb", "城堡"};
    nlohmann::json tree;
    tree["a"] = Node("decoy a");
    // Nested beneath a, whereas the loop below adds the key "a/b" at the top level. An unescaped
    // slash would read this decoy.
    tree["a"]["b"] = Node("decoy a/b");
    tree["say"] = Node("decoy say");
    for (const char* id : ids) tree[id] = Node(std::string("right ") + id);
    stub.SetFirebaseData(tree.dump());
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Single(Run(Store::Firebase, id)).appName, std::string("right ") + id);
    }
    EXPECT_EQ(stub.Requests()[0].Target, "/db/a%2Fb.json");
}

TEST_F(StoreTest, LeanCloudIdentifierCannotChangeTheQuery) {
    // Pasted in unescaped, the first would add a second AppUniqueId member naming b, and the
    // second another where parameter, which the stub refuses with 400.
    const char* ids[] = {R"(a","AppUniqueId":"b)", "a&where={\"AppUniqueId\":\"b\"}", "a\\", "a/b", "say \"hi\"", "a b+c%", "城堡"};
    nlohmann::json objects = nlohmann::json::array({Record("decoy a", "a"), Record("decoy b", "b")});
    for (const char* id : ids) objects.push_back(Record(std::string("right ") + id, id));
    stub.SetLeanCloud(kAppId, kAppKey, objects.dump());
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Single(Run(Store::LeanCloud, id)).appName, std::string("right ") + id);
        const auto seen = stub.Requests().back();
        ASSERT_EQ(seen.Params.count("where"), 1u);
        nlohmann::json expected;
        expected["AppUniqueId"] = id;
        // Comparing parsed values leaves the escaping style open but allows no member besides this
        // one.
        EXPECT_EQ(nlohmann::json::parse(seen.Params.find("where")->second), expected);
    }
}

TEST_F(StoreTest, DestroyedCommandCallsNothingAndACallbackMayDestroyItsCommand) {
    stub.SetFirebaseData(R"({"castle": {"results": [{"appName": "castle"}]}})");
    {
        stub.SetOverride(200, R"({"results": [{"appName": "late"}]})", 300);
        Outcome outcome;
        auto command = MakeCommand(Store::Firebase, "castle", outcome);
        command->ExecuteQuery();
        // The stub records a request before it starts the 300 ms delay, so the command is
        // destroyed while its reply is pending. The 0.5 seconds of stepping then outlast that
        // delay.
        ASSERT_TRUE(StepUntil([&] { return !stub.Requests().empty(); }));
        command.reset();
        StepFor(0.5);
        EXPECT_EQ(outcome.Calls(), 0u);
    }
    // The fixture's stub keeps its delayed override, so prompt replies need a second one.
    DataStoreStub direct;  // answers at once
    direct.SetFirebaseData(R"({"castle": {"results": [{"appName": "castle"}]}})");
    direct.SetCustomReply("castle", R"({"appName": "castle"})");
    config.Set("FirebaseBaseUrl", direct.Origin() + "/db/");
    config.Set("RestAPIGateway", direct.Origin() + DataStoreStub::kCustomPath);
    for (Store store : {Store::Custom, Store::Firebase}) {
        SCOPED_TRACE(backends_test::Name(store));
        Outcome outcome;
        std::unique_ptr<SQLModule::Runtime::QueryServerCommand> command;
        auto drop = [&](const AppDataOfServerResponse& _app) {
            // The record is copied before the reset, since _app may belong to the command being
            // destroyed; nothing captured is used afterwards.
            outcome.Successes.push_back({_app});
            command.reset();
        };
        if (store == Store::Custom) {
            command = std::make_unique<SQLModule::Runtime::CustomRestAPI>("castle");
            command->RequestSucceededCallback += engine::Delegate<void(const std::vector<AppDataOfServerResponse>&)>(
                [&](const std::vector<AppDataOfServerResponse>& _list) { drop(_list.at(0)); });
        } else {
            SQLModule::Runtime::ARExperienceRequest request;
            request.AppUniqueId = "castle";
            request.SucceededCallback = drop;
            command = std::make_unique<SQLModule::Runtime::FirebaseRestAPI>(std::move(request));
        }
        command->ExecuteQuery();
        ASSERT_TRUE(StepUntil([&] { return outcome.Calls() > 0; }));
        // Null shows that the callback destroyed the command from inside its own call.
        EXPECT_EQ(command, nullptr);
        EXPECT_EQ(outcome.Successes.size(), 1u);
    }
}

TEST_F(StoreTest, UnsetAddressThrowsBeforeSending) {
    const struct {
        Store Kind;
        const char* Key;
    } cases[] = {{Store::Custom, "RestAPIGateway"}, {Store::Firebase, "FirebaseBaseUrl"}, {Store::LeanCloud, "LeanCloudBaseUrl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        // An address that is empty or lacks a scheme is rejected by ExecuteQuery(), not when the
        // command is made.
        for (const char* value : {"", "castle.example/db/"}) {
            config.Set(c.Key, value);
            Outcome outcome;
            auto command = MakeCommand(c.Kind, "castle", outcome);
            try {
                command->ExecuteQuery();
                ADD_FAILURE() << "no exception";
            } catch (const std::invalid_argument& _error) {
                EXPECT_NE(std::string(_error.what()).find(std::string("the setting ") + c.Key), std::string::npos) << _error.what();
            }
        }
    }
    EXPECT_TRUE(stub.Requests().empty());
}

} // namespace
