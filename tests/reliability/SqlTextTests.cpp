// SQL text in every field the server and the key/value store keep is stored and read back
// as text: nothing of it runs, no other row changes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ApiClient.h"
#include "platform/device/KeyValueStore.h"

namespace {

// Each text would matter to SQL if it were pasted into a statement: it closes a quote, adds a
// condition that is always true, ends the statement and starts another, or looks like a LIKE
// wildcard or a bound parameter. The seven texts must stay distinct and differ from "other",
// because they also serve as keys below and the number of keys is compared with the size of this
// list.
const std::vector<std::string> kSqlTexts = {
    "'", "\"", "x' OR '1'='1", "'); DROP TABLE events; --", "a\"; DELETE FROM users; --", "%_\\", "?1 :name @v $v",
};

using tessel_server_test::PostForm;
using tessel_server_test::ServerProcess;

TEST(SqlText, TheServerStoresDeviceAndEveryEventFieldVerbatim) {
    ServerProcess server({"--http", "--seed", tessel_server_test::SampleSeed().string()});
    ASSERT_TRUE(server.Started()) << server.Failure();
    // Taken before the first write, so the comparison after the loop shows whether one of the
    // texts altered the catalog.
    const std::string list = tessel_server_test::Get(server, "/api/projectList?lang=en").Text;
    for (const std::string& text : kSqlTexts) {
        SCOPED_TRACE(text);
        auto signIn = PostForm(server, "/api/login", {{"device", text}});
        // The default of -1 makes a reply without a "code" fail as well, since only 0 counts as
        // success.
        ASSERT_EQ(signIn.Body.value("code", -1), 0) << signIn.Text;
        auto sent = PostForm(server, "/api/behavior",
                             {{"platform", text}, {"device", text}, {"event", text}, {"event_value", text},
                              {"project_id", text}});
        ASSERT_EQ(sent.Body.value("code", -1), 0) << sent.Text;
    }
    EXPECT_EQ(tessel_server_test::Get(server, "/api/projectList?lang=en").Text, list) << "the catalog changed";

    sqlite3* db = nullptr;
    // The rows are read straight from the database file, not through the server's replies, and the
    // read-only mode keeps this check from changing what it inspects.
    ASSERT_EQ(sqlite3_open_v2(server.Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns each row as a list of column texts. If the statement does not prepare, the pointer
    // stays null, the loop is skipped and an empty result comes back; finalizing a null statement
    // is harmless.
    auto rows = [&](const char* _sql) {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, _sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            auto& row = result.emplace_back();
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* value = sqlite3_column_text(statement, column);
                // A NULL column comes back as a null pointer, which must not reach std::string;
                // "(null)" also keeps it distinct from an empty text.
                row.emplace_back(value ? reinterpret_cast<const char*>(value) : "(null)");
            }
        }
        sqlite3_finalize(statement);
        return result;
    };
    // Ordering by id is meant to give the order of sending, so row i can be compared with text i.
    const auto users = rows("SELECT device FROM users ORDER BY user_id");
    const auto events = rows("SELECT platform, device, event, event_value, project_id FROM events ORDER BY id");
    sqlite3_close(db);
    // The counts must match before the loop indexes both results; a lost or extra row already
    // fails here.
    ASSERT_EQ(users.size(), kSqlTexts.size());
    ASSERT_EQ(events.size(), kSqlTexts.size());
    for (size_t i = 0; i < kSqlTexts.size(); ++i) {
        EXPECT_EQ(users[i], std::vector<std::string>{kSqlTexts[i]});
        EXPECT_EQ(events[i], std::vector<std::string>(5, kSqlTexts[i]));
    }
}

TEST(SqlText, TheKeyValueStoreKeepsKeysAndValuesVerbatimInBothTables) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tessel-sql-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // This store lives only inside the block, so the checks further down read through a newly
        // opened one.
        auto store = device::KeyValueStore::Open(folder / "store.db");
        ASSERT_TRUE(store) << store.Error();
        for (auto* table : {&store.Value()->App(), &store.Value()->Script()}) {
            ASSERT_TRUE(table->SetString("other", "kept"));
            // The value is the key doubled, so "'" is stored with "''", and a key returned in
            // place of its value would be noticed.
            for (const std::string& text : kSqlTexts) ASSERT_TRUE(table->SetString(text, text + text));
            // Deleting a key that looks like a condition deletes that key only.
            ASSERT_TRUE(table->Delete("x' OR '1'='1"));
        }
    }
    auto store = device::KeyValueStore::Open(folder / "store.db");
    ASSERT_TRUE(store) << store.Error();
    for (auto* table : {&store.Value()->App(), &store.Value()->Script()}) {
        EXPECT_EQ(table->GetString("other"), "kept");
        for (const std::string& text : kSqlTexts) {
            SCOPED_TRACE(text);
            if (text == "x' OR '1'='1") {
                EXPECT_FALSE(table->Has(text));
            } else {
                EXPECT_EQ(table->GetString(text), text + text);
            }
        }
        EXPECT_EQ(table->Keys().size(), kSqlTexts.size());  // "other" plus all but the deleted one
    }
    std::filesystem::remove_all(folder);
}

} // namespace
