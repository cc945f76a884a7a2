// A writer killed (SIGKILL) at random points while it writes to the key/value store: every
// next start opens the store, finds every write that was reported committed, and finds no
// entry with a torn value.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "KilledChild.h"
#include "StoreEntry.h"
#include "platform/device/KeyValueStore.h"

namespace {

// Runs the writer for _runFor, kills it, and returns the last index it reported committed
// (-1 when none).
long RunStoreWriterAndKill(const std::filesystem::path& _store, std::chrono::milliseconds _runFor) {
    long last = -1;
    for (const std::string& line : reliability::RunAndKill({TESSEL_STORE_WRITER, _store.string()}, _runFor)) {
        long index = 0;
        if (std::sscanf(line.c_str(), "committed %ld", &index) == 1) last = index;
    }
    return last;
}

TEST(CrashSafety, AKilledKeyValueWriterLeavesEveryCommittedEntryAndNoTornOne) {
    const auto folder = std::filesystem::temp_directory_path() / ("tessel-crash-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "store.db";
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> milliseconds(5, 120);
    long committed = -1;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        committed = std::max(committed, RunStoreWriterAndKill(file, std::chrono::milliseconds(milliseconds(random))));
        auto store = device::KeyValueStore::Open(file);
        ASSERT_TRUE(store) << store.Error();
        auto& app = store.Value()->App();
        auto& script = store.Value()->Script();
        const long next = app.GetInt("next");
        ASSERT_GT(next, committed) << "a write reported committed is missing";
        for (long index = 0; index < next; ++index) {
            ASSERT_EQ(app.GetString(reliability::EntryKey(index)), reliability::EntryValue(index)) << index;
            ASSERT_EQ(script.GetString(reliability::EntryKey(index)), reliability::EntryValue(index)) << index;
        }
        // The write in flight at the kill is whole or absent.
        for (auto* table : {&app, &script}) {
            if (table->Has(reliability::EntryKey(next))) {
                EXPECT_EQ(table->GetString(reliability::EntryKey(next)), reliability::EntryValue(next));
            }
        }
    }
    EXPECT_GT(committed, 0) << "the writer never got going";
    std::filesystem::remove_all(folder);
}

} // namespace
