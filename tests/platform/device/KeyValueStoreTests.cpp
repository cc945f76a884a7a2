/*
 * Exercises the SQLite-backed store through its two tables, one for the app and one for scripts,
 * in a fresh temporary file per test. Durability is checked by closing and reopening the store and
 * by reading the file through a second connection. Several tests also write to the file behind the
 * store's back, with junk bytes or a changed schema number, and expect Open to return a
 * descriptive error. Those tests depend on the store being closed before the file is altered.
 */
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "DeviceTestSupport.h"
#include "platform/device/KeyValueStore.h"
#include "platform/engine/Log.h"

namespace device {
namespace {
namespace fs = std::filesystem;

class KeyValueStoreTest : public ::testing::Test {
protected:
    // ASSERT macros can't be used in a function that returns a value, so a failure is recorded
    // here and null is returned. Callers must assert on the pointer before using it.
    std::unique_ptr<KeyValueStore> OpenStore() {
        auto opened = KeyValueStore::Open(file);
        EXPECT_TRUE(opened) << opened.Error();
        return opened ? std::move(opened).Value() : nullptr;
    }

    testing::TempFolder folder;
    // Members are initialised in declaration order, so this has to stay below folder.
    fs::path file = folder.Path() / "prefs.sqlite";
};

TEST_F(KeyValueStoreTest, ValuesSurviveARestart) {
    // The quotes and SQL text in this key would break or alter a statement built by joining
    // strings; it survives only if keys are passed as data.
    const std::string hostileKey = "it's\"; DROP TABLE app_entries; --";
    {
        // The enclosing block destroys this store before the file is opened again, so the values
        // below must come from disk.
        auto store = OpenStore();
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->App().SetString("Language", "zh-cn"));
        EXPECT_TRUE(store->App().SetString("passport", ""));
        EXPECT_TRUE(store->App().SetInt("BuildVersion", 20230815));
        EXPECT_TRUE(store->App().SetFloat("Volume", 0.25));
        // The explicit length keeps the zero byte, where a plain literal would stop after "a". It
        // counts four single-byte characters plus two of three bytes each in UTF-8, 10 in all.
        EXPECT_TRUE(store->App().SetString(hostileKey, std::string("a\0b 中文", 10)));
        EXPECT_TRUE(store->Script().SetString("score", "42"));
        EXPECT_TRUE(store->App().SetString("Language", "en")); // overwrite
    }
    auto store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->App().GetString("Language"), "en");
    EXPECT_TRUE(store->App().Has("passport"));
    // A stored empty string is a value of its own and must not be mistaken for a missing key,
    // which would give "unset".
    EXPECT_EQ(store->App().GetString("passport", "unset"), "");
    EXPECT_EQ(store->App().GetInt("BuildVersion"), 20230815);
    EXPECT_DOUBLE_EQ(store->App().GetFloat("Volume"), 0.25);
    EXPECT_EQ(store->App().GetString(hostileKey), std::string("a\0b 中文", 10));
    EXPECT_EQ(store->Script().GetString("score"), "42");
    // Keys come back in byte order, with capitals before lower case, and the script table's
    // "score" is not among them.
    EXPECT_EQ(store->App().Keys(), (std::vector<std::string>{"BuildVersion", "Language", "Volume", hostileKey, "passport"}));
}

TEST_F(KeyValueStoreTest, AWriteIsCommittedWhenTheCallReturns) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->App().SetString("FirstLaunched", "true"));

    // A second connection (another process after a crash, say) already sees it.
    sqlite3* other = nullptr;
    // The first store stays open, so the value can't have been written merely as part of closing
    // it.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT value FROM app_entries WHERE key = 'FirstLaunched'", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "true");
    // SQLite refuses to close a connection that still has an unfinalised statement, so the order
    // of these two calls matters.
    sqlite3_finalize(stmt);
    sqlite3_close(other);
    // The log file shows that write-ahead logging is on. It has to be checked while the store is
    // open, because SQLite normally deletes it when the last connection closes.
    EXPECT_TRUE(fs::exists(fs::path(file.string() + "-wal")));
}

TEST_F(KeyValueStoreTest, ScriptEntriesNeverTouchAppSettings) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    KeyValueTable& app = store->App();
    KeyValueTable& script = store->Script();
    ASSERT_TRUE(app.SetString("Language", "zh-cn"));
    ASSERT_TRUE(app.SetString("passport", "token"));
    // Both tables now hold the same key with different values, so a mix-up in reading or deleting
    // would show below.
    ASSERT_TRUE(script.SetString("Language", "script's own"));
    ASSERT_TRUE(script.SetString("level", "3"));

    EXPECT_EQ(app.GetString("Language"), "zh-cn");
    EXPECT_EQ(script.GetString("Language"), "script's own");
    EXPECT_FALSE(app.Has("level"));

    ASSERT_TRUE(script.Delete("Language"));
    EXPECT_EQ(app.GetString("Language"), "zh-cn");
    ASSERT_TRUE(script.DeleteAll());
    EXPECT_TRUE(script.Keys().empty());
    EXPECT_EQ(app.Keys(), (std::vector<std::string>{"Language", "passport"}));

    ASSERT_TRUE(app.DeleteAll());
    EXPECT_TRUE(app.Keys().empty());
}

TEST_F(KeyValueStoreTest, MissingKeysAndOtherTypesGiveTheDefault) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    KeyValueTable& t = store->App();
    ASSERT_TRUE(t.SetInt("n", 5));
    ASSERT_TRUE(t.SetString("s", "12"));
    ASSERT_TRUE(t.SetFloat("f", 2.0));

    // Reads don't convert between types, even where it would be lossless: the integer 5 isn't
    // returned as a float, the text "12" isn't parsed, and 2.0 isn't returned as an integer.
    EXPECT_EQ(t.GetString("n", "d"), "d");
    EXPECT_DOUBLE_EQ(t.GetFloat("n", 1.5), 1.5);
    EXPECT_EQ(t.GetInt("s", 7), 7);
    EXPECT_EQ(t.GetInt("f", 7), 7);
    EXPECT_EQ(t.GetString("absent", "d"), "d");
    EXPECT_EQ(t.GetInt("absent", -1), -1);
    EXPECT_TRUE(t.Has("n"));
    EXPECT_FALSE(t.Has("absent"));

    // A set with another type replaces the type too.
    ASSERT_TRUE(t.SetString("n", "five"));
    EXPECT_EQ(t.GetString("n"), "five");
    EXPECT_EQ(t.GetInt("n", -1), -1);

    // Deleting a key that doesn't exist counts as success.
    EXPECT_TRUE(t.Delete("absent"));
    ASSERT_TRUE(t.Delete("n"));
    EXPECT_FALSE(t.Has("n"));
}

TEST_F(KeyValueStoreTest, NaNIsRefusedAndInfinityKept) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    engine::LogCapture capture;
    // SQLite turns NaN into NULL, so it couldn't be read back as a number. The refusal must return
    // false, log an error and leave no entry behind.
    EXPECT_FALSE(store->App().SetFloat("x", std::nan("")));
    EXPECT_TRUE(capture.ContainsPart(engine::LogLevel::Error, "NaN cannot be stored"));
    EXPECT_FALSE(store->App().Has("x"));
    ASSERT_TRUE(store->App().SetFloat("inf", INFINITY));
    EXPECT_EQ(store->App().GetFloat("inf"), INFINITY);
}

TEST_F(KeyValueStoreTest, BadFilesGiveAClearError) {
    std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
    auto garbage = KeyValueStore::Open(file);
    ASSERT_FALSE(garbage);
    EXPECT_NE(garbage.Error().find("is not a key/value store"), std::string::npos) << garbage.Error();
    EXPECT_NE(garbage.Error().find(file.string()), std::string::npos) << garbage.Error();

    std::ofstream(folder.Path() / "plain") << "a file, not a folder";
    // A regular file stands where the parent folder should be, so opening fails whatever rights
    // the user running the tests has.
    auto unwritable = KeyValueStore::Open(folder.Path() / "plain" / "prefs.sqlite");
    ASSERT_FALSE(unwritable);
    EXPECT_NE(unwritable.Error().find("cannot be opened"), std::string::npos) << unwritable.Error();
}

TEST_F(KeyValueStoreTest, DamagedPagesAreFoundAtOpen) {
    {
        auto store = OpenStore();
        ASSERT_TRUE(store);
        // About 400,000 bytes of values make the file far larger than the region overwritten
        // below.
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(store->App().SetString("key" + std::to_string(i), std::string(2000, 'v')));
    }
    {
        // Opening for both input and output keeps the existing content. The first 12288 bytes stay
        // intact, so the file still has a valid SQLite header, and the next 20480 are overwritten.
        // The damage must therefore be found by checking the content at open.
        std::fstream raw(file, std::ios::in | std::ios::out | std::ios::binary);
        raw.seekp(4096 * 3);
        const std::string junk(4096 * 5, '\x7f');
        raw.write(junk.data(), std::streamsize(junk.size()));
    }
    auto opened = KeyValueStore::Open(file);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.Error().find("is damaged"), std::string::npos) << opened.Error();
}

// The first store is a temporary that creates the file and closes it at once. Raising user_version
// above what the store supports then makes the file look as if newer code had written it.
TEST_F(KeyValueStoreTest, RefusesAStoreOfANewerSchema) {
    { ASSERT_TRUE(OpenStore()); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto opened = KeyValueStore::Open(file);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.Error().find("newer version"), std::string::npos) << opened.Error();
}

} // namespace
} // namespace device
