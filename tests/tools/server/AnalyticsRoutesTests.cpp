/*
 * Posts behaviour events to a running server, then opens that server's SQLite file to check which
 * rows were written. PostForm and SignIn drive the server over HTTP, while ReadEvents and UserIdOf
 * query the database on read-only connections of their own. The server and its database are shared
 * by the whole suite, so each test keeps to a device name of its own and reads back only that
 * device's rows. A test that reused another's device name would also see the other's events.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>

#include "ApiClient.h"
#include "TokenTools.h"

namespace tessel_server_test {
namespace {

// One row of the events table. The two optional members stand for columns that can be NULL, so an
// absent project or user stays distinct from an empty string or a zero id.
struct StoredEvent {
    int64_t Batch, Seq, ReceivedAt;
    std::string Platform, Device, Event, Value;
    std::optional<std::string> ProjectId;
    std::optional<int64_t> UserId;
};

// Reads the events table with a connection of our own, as the docs tell tests to.
std::vector<StoredEvent> ReadEvents(const std::filesystem::path& _db, const std::string& _device) {
    std::vector<StoredEvent> events;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new, empty database
    // behind.
    if (sqlite3_open_v2(_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        // SQLite normally hands back a handle even when opening fails. It holds the message read
        // above and still has to be closed.
        sqlite3_close(db);
        return events;
    }
    sqlite3_stmt* stmt = nullptr;
    // The columns are read by position below, so this list and the indexes 0 to 8 must change
    // together. The sort order matters as well, because the tests compare rows by index.
    sqlite3_prepare_v2(db,
                       "SELECT batch, seq, received_at, platform, device, event, event_value, project_id, user_id "
                       "FROM events WHERE device = ?1 ORDER BY batch, seq",
                       -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, _device.c_str(), -1, SQLITE_TRANSIENT);
    auto text = [&](int _col) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, _col))); };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        StoredEvent e{sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1), sqlite3_column_int64(stmt, 2),
                      text(3), text(4), text(5), text(6), std::nullopt, std::nullopt};
        // SQLite returns a null pointer for the text of a NULL column and 0 for its integer value,
        // so the type is checked before either optional is filled.
        if (sqlite3_column_type(stmt, 7) != SQLITE_NULL) e.ProjectId = text(7);
        if (sqlite3_column_type(stmt, 8) != SQLITE_NULL) e.UserId = sqlite3_column_int64(stmt, 8);
        events.push_back(std::move(e));
    }
    // The statement goes first, as sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return events;
}

// Gives -1 when the device has no user row. An empty optional never equals a value, so an event
// stored without a user cannot match that -1 by accident.
int64_t UserIdOf(const ServerProcess& _server, const std::string& _device) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(_server.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT user_id FROM users WHERE device = ?1", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, _device.c_str(), -1, SQLITE_TRANSIENT);
    int64_t id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return id;
}

using AnalyticsRoutesTest = SeededServerTest;

TEST_F(AnalyticsRoutesTest, ABatchIsStoredInFormOrderWithTheSignedInUser) {
    std::string passport = SignIn(*server, "phone-1");
    ASSERT_FALSE(passport.empty());
    // The bound is in milliseconds, but time() counts whole seconds. The extra second taken off
    // leaves room for rounding: at 1700000000 s the bound is 1699999999000.
    int64_t before = int64_t(std::time(nullptr)) * 1000 - 1000;
    // Repeated names, and a pair that repeats an earlier one exactly: all are kept, in order.
    ApiReply reply = PostForm(*server, "/api/behavior",
                              {{"platform", "Android"}, {"device", "phone-1"},
                               {"event", "camera"}, {"event_value", "True"},
                               {"event", "homepage"}, {"event_value", "进入成功"},
                               {"event", "camera"}, {"event_value", "True"}},
                              {{"passport", passport}});
    ASSERT_EQ(reply.Body.value("code", -1), 0) << reply.Text;

    std::vector<StoredEvent> events = ReadEvents(server->Database(), "phone-1");
    // Fatal, because the loop below indexes the three expected pairs by row number.
    ASSERT_EQ(events.size(), 3u);
    const char* expected[][2] = {{"camera", "True"}, {"homepage", "进入成功"}, {"camera", "True"}};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].Event, expected[i][0]);
        EXPECT_EQ(events[i].Value, expected[i][1]);
        // Seq counts from 0 within one request, so the rows are camera 0, homepage 1, camera 2,
        // all under a single batch number.
        EXPECT_EQ(events[i].Seq, int64_t(i));
        EXPECT_EQ(events[i].Batch, events[0].Batch);
        EXPECT_EQ(events[i].Platform, "Android");
        EXPECT_FALSE(events[i].ProjectId) << "a batch has no project_id";
        EXPECT_EQ(events[i].UserId, UserIdOf(*server, "phone-1"));
        EXPECT_GE(events[i].ReceivedAt, before);
    }
}

TEST_F(AnalyticsRoutesTest, SingleEventsKeepTheirProjectAndAnInvalidPassportOnlyLosesTheUser) {
    struct Case {
        std::string Passport;
        bool HasUser;
    };
    // Signed with the server's own secret, but alg is a number, so whatever reads the header meets
    // a value of the wrong type.
    const std::string malformed = SignToken(R"({"alg":5,"typ":"JWT"})", R"({"iss":"tessel-server"})", server->Secret());
    // The sign-in runs while this array is built, before the first post. The device therefore has
    // a user already, and the first three rows must still lack one: the user comes from the
    // passport, not from the device name.
    const Case cases[] = {{"", false}, {"forged.token.here", false}, {malformed, false}, {SignIn(*server, "phone-2"), true}};
    for (const Case& c : cases) {
        ApiReply reply = PostForm(*server, "/api/behavior",
                                  {{"platform", "IPhonePlayer"}, {"device", "phone-2"}, {"event", "square_arlist"},
                                   {"event_value", "点击成功标识"}, {"project_id", "2"}},
                                  {{"passport", c.Passport}});
        EXPECT_EQ(reply.Body.value("code", -1), 0) << reply.Text;
    }
    std::vector<StoredEvent> events = ReadEvents(server->Database(), "phone-2");
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].ProjectId, std::optional<std::string>("2"));
        EXPECT_EQ(events[i].Platform, "IPhonePlayer");
        EXPECT_EQ(events[i].UserId.has_value(), cases[i].HasUser) << i;
        // Each request gets a higher batch number than the one before. With the sort in ReadEvents
        // this makes row i the result of cases[i].
        if (i > 0) {
            EXPECT_GT(events[i].Batch, events[i - 1].Batch);
        }
    }
}

TEST_F(AnalyticsRoutesTest, AnIncompleteOrUndecodableBatchIsRefusedWhole) {
    // In turn: an event name with a byte that is not UTF-8, no event at all, a second event
    // without a value, and a value placed before its name. The third form also holds the complete
    // pair a/1, which must not be stored either.
    FormFields broken[] = {
        {{"platform", "Android"}, {"device", "phone-3"}, {"event", "a\xff"}, {"event_value", "1"}},
        {{"platform", "Android"}, {"device", "phone-3"}},
        {{"platform", "Android"}, {"device", "phone-3"}, {"event", "a"}, {"event_value", "1"}, {"event", "b"}},
        {{"platform", "Android"}, {"device", "phone-3"}, {"event_value", "1"}, {"event", "a"}},
    };
    for (const FormFields& form : broken) {
        ApiReply reply = PostForm(*server, "/api/behavior", form);
        EXPECT_EQ(reply.Body.value("code", -1), 40001) << reply.Text;
    }
    // One look after the loop covers the four forms, since they share the device name.
    EXPECT_TRUE(ReadEvents(server->Database(), "phone-3").empty());
}

} // namespace
} // namespace tessel_server_test
