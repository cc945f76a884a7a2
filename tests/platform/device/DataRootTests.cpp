/*
 * Checks how the data root is chosen and how the phone's storage layout is created below it.
 * ResolveRoot picks the folder from an argument or the environment, and Create makes the
 * directories and hands out their paths. Failures of the file system come back as an error result,
 * whereas an unusable package name throws. The tests work in temporary folders and set the
 * environment variables for themselves.
 */
#include <fstream>
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "platform/device/DataRoot.h"
#include "platform/engine/Errors.h"

namespace device {
namespace {
namespace fs = std::filesystem;

TEST(DataRoot, LaysOutThePhoneStorageUnderTheRoot) {
    testing::TempFolder folder;
    // This folder does not exist yet, so Create has to make the root as well as everything below
    // it.
    const fs::path root = folder.Path() / "root";
    auto created = DataRoot::Create("com.ostrel.tessel", root);
    ASSERT_TRUE(created) << created.Error();
    const DataRoot& data = created.Value();

    const fs::path app = root / "storage/emulated/0/Android/data/com.ostrel.tessel";
    EXPECT_EQ(data.Root(), root);
    EXPECT_EQ(data.PersistentDataPath(), app / "files");
    EXPECT_EQ(data.AlbumPath(), root / "storage/emulated/0/DCIM");
    EXPECT_EQ(data.CachePath(), app / "cache");
    EXPECT_EQ(data.PackageCachePath(), app / "cache/packages");
    EXPECT_EQ(data.TemporaryPath(), app / "cache/tmp");
    EXPECT_EQ(data.KeyValueStorePath(), app / "files/prefs.sqlite");
    for (const fs::path& dir : {data.PersistentDataPath(), data.AlbumPath(), data.PackageCachePath(), data.TemporaryPath()})
        EXPECT_TRUE(fs::is_directory(dir)) << dir;

    // The album is where the capture code derives it: the persistent path cut before
    // its first "Android", followed by "DCIM".
    const std::string persistent = data.PersistentDataPath().string();
    // With a persistent path of "<root>/storage/emulated/0/Android/data/…", the cut leaves
    // "<root>/storage/emulated/0/" and the result ends in "DCIM". find takes the first match, so
    // this needs a temporary folder whose own path does not contain "Android".
    EXPECT_EQ(fs::path(persistent.substr(0, persistent.find("Android")) + "DCIM"), data.AlbumPath());

    // A second run over the same root finds it in place.
    std::ofstream(data.PersistentDataPath() / "kept.txt") << "x";
    auto again = DataRoot::Create("com.ostrel.tessel", root);
    ASSERT_TRUE(again) << again.Error();
    EXPECT_TRUE(fs::exists(again->PersistentDataPath() / "kept.txt"));
}

TEST(DataRoot, RootChoiceFollowsArgumentThenEnvironment) {
    testing::TempFolder folder;
    const fs::path base = folder.Path();
    struct Case {
        const char* What;
        fs::path Argument;
        // The argument and TESSEL_DATA_ROOT are used as they stand, while "tessel" is appended to
        // XDG_DATA_HOME and ".local/share/tessel" to HOME.
        std::optional<std::string> TesselRoot, XdgDataHome, Home;
        fs::path Expected;
    } cases[] = {
        {"argument wins", base / "arg", (base / "env").string(), (base / "xdg").string(), base.string(), base / "arg"},
        {"TESSEL_DATA_ROOT next", {}, (base / "env").string(), (base / "xdg").string(), base.string(), base / "env"},
        {"XDG_DATA_HOME next", {}, std::nullopt, (base / "xdg").string(), base.string(), base / "xdg/tessel"},
        {"relative XDG_DATA_HOME is ignored", {}, std::nullopt, "relative/xdg", base.string(),
         base / ".local/share/tessel"},
        {"HOME last", {}, std::nullopt, std::nullopt, base.string(), base / ".local/share/tessel"},
    };
    for (const Case& c : cases) {
        // All three variables are set in every round, so the values of the machine running the
        // test cannot decide the outcome.
        testing::ScopedEnv tessel("TESSEL_DATA_ROOT", c.TesselRoot);
        testing::ScopedEnv xdg("XDG_DATA_HOME", c.XdgDataHome);
        testing::ScopedEnv home("HOME", c.Home);
        auto resolved = DataRoot::ResolveRoot(c.Argument);
        ASSERT_TRUE(resolved) << c.What << ": " << resolved.Error();
        EXPECT_EQ(resolved.Value(), c.Expected) << c.What;
    }

    testing::ScopedEnv tessel("TESSEL_DATA_ROOT", std::nullopt);
    testing::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv home("HOME", std::nullopt);
    auto none = DataRoot::ResolveRoot();
    ASSERT_FALSE(none);
    EXPECT_NE(none.Error().find("TESSEL_DATA_ROOT"), std::string::npos) << none.Error();
}

TEST(DataRoot, FailsWhenAFolderCannotBeMade) {
    testing::TempFolder folder;
    std::ofstream(folder.Path() / "file") << "not a folder";
    // A regular file stands where a parent directory is needed, so creating the folder fails
    // regardless of access rights.
    auto created = DataRoot::Create("com.ostrel.tessel", folder.Path() / "file" / "root");
    ASSERT_FALSE(created);
    EXPECT_NE(created.Error().find("cannot create"), std::string::npos) << created.Error();
}

TEST(DataRoot, RefusesPackageNamesThatAreNotOnePathComponent) {
    testing::TempFolder folder;
    // "tessel" is a single path component and is refused all the same; unlike the accepted name
    // above, it has no dot.
    for (const char* bad : {"", "..", "com.ostrel/../../etc", "tessel"})
        EXPECT_THROW((void)DataRoot::Create(bad, folder.Path()), engine::PreconditionError) << bad;
}

} // namespace
} // namespace device
