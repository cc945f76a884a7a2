// A process killed (SIGKILL) at random points while it downloads packages into the device
// cache and removes them again: every next start finds no temporary file left, no entry that
// passes for valid without holding the package's exact bytes, every package reported stored
// (and not removed since), and a cache the catalog system loads from.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KilledChild.h"
#include "ServerProcess.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/catalog/DeviceCache.h"

namespace {

namespace fs = std::filesystem;
using catalog::OperationStatus;
using catalog::PackageFile;

constexpr int kPackages = 6;

// Takes the low byte of each generator output. The same seed always gives the same bytes, and such
// noise barely compresses, so a package stays about as large on the wire as its contents and a
// kill has time to land inside a download.
std::string Noise(size_t _size, unsigned _seed) {
    std::mt19937 random(_seed);
    std::string text(_size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

std::vector<std::string> FilesUnder(const fs::path& _folder) {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overload turns a missing or unreadable folder into an empty list instead of
    // an exception, so a tmp folder that does not exist counts as having no leftovers.
    for (auto it = fs::recursive_directory_iterator(_folder, error); !error && it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) files.push_back(it->path().filename().string());
    return files;
}

class PackageCrashSafetyTest : public tessel_test::CatalogTest {
protected:
    struct Published {
        catalog::PackageEntry Entry;
        std::string CatalogUrl, Key, Text;
        catalog::PackageExpectation Expectation() const {
            return {Entry.Size, Entry.Crc32, Entry.Sha256, "package '" + Entry.Name + "'"};
        }
    };

    // Six packages of 400 kB of noise each, one catalog per package, on one server.
    void SetUp() override {
        // The server starts before the packages are built because its Url() goes into every
        // package entry and catalog; the files are then written into the folder it was given as
        // content.
        server = std::make_unique<tessel_server_test::ServerProcess>(std::vector<std::string>{
            "--http", "--seed", tessel_server_test::SampleSeed().string(), "--content", content.Path().string()});
        ASSERT_TRUE(server->Started()) << server->Failure();
        for (int i = 0; i < kPackages; ++i) {
            // Package 3 is folder and package name "p3", asset key "P3", served as
            // /content/p3/p3.zip next to /content/p3/catalog.json.
            const std::string name = "p" + std::to_string(i);
            Published package;
            package.Key = "P" + std::to_string(i);
            package.Text = "package " + std::to_string(i);
            package.Entry = tessel_test::BuildPackage(content.Path() / name, name,
                                                      {PackageFile::FromText("text.txt", package.Text),
                                                       PackageFile::FromText("noise.bin", Noise(400 * 1000, unsigned(i)))});
            package.Entry.Url = server->Url() + "/content/" + name + "/" + name + ".zip";
            catalog::CatalogDocument doc;
            doc.Packages = {package.Entry};
            doc.Assets = {{package.Key, "text", name, "text.txt"}};
            tessel_test::WriteCatalog(content.Path() / name / "catalog.json", doc);
            package.CatalogUrl = server->Url() + "/content/" + name + "/catalog.json";
            packages.push_back(package);
        }
    }

    // Arguments follow the order of packages, so the N in the child's "stored N" is also an index
    // into that vector. The child splits each argument at '|', so no field may contain one.
    std::vector<std::string> WriterCommand() const {
        std::vector<std::string> command = {TESSEL_PACKAGE_WRITER, childCache.string()};
        for (const Published& package : packages)
            command.push_back(package.CatalogUrl + "|" + package.Key + "|" + package.Entry.Url + "|" + package.Entry.Hash);
        return command;
    }

    // Declared before server, hence destroyed after it: the folder outlives the process that
    // serves from it.
    tessel_test::TempDir content;
    std::unique_ptr<tessel_server_test::ServerProcess> server;
    std::vector<Published> packages;
    // Kept across all rounds, so each child starts on what the previous kill left behind.
    fs::path childCache = dir / "child-cache";
};

TEST_F(PackageCrashSafetyTest, AKilledDownloaderLeavesNoCorruptEntryAndTheNextStartLoadsFromTheCache) {
    // The fixed seed repeats the same run lengths, though where each kill lands still varies with
    // timing.
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> milliseconds(40, 700);
    std::set<int> mustHold;  // reported stored and not removed since
    int stores = 0, found = 0;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::string& line : reliability::RunAndKill(WriterCommand(), std::chrono::milliseconds(milliseconds(random)))) {
            ASSERT_EQ(line.rfind("failed", 0), std::string::npos) << line;
            if (line.rfind("stored ", 0) == 0) {
                // "stored 3" without its first 7 characters is "3".
                mustHold.insert(std::stoi(line.substr(7)));
                ++stores;
            } else if (line == "removing") {
                // Cleared at "removing", not at "removed": a kill between the two can leave any
                // part of the packages, so none may be demanded from then on until it is stored
                // again.
                mustHold.clear();
            }
        }
        // The next start.
        catalog::DeviceCache cache(childCache / "packages", childCache / "tmp");
        // Looked at only after a DeviceCache has been built on the folders, so it tests what a
        // next start sees, not the raw state after the kill.
        EXPECT_EQ(FilesUnder(childCache / "tmp"), std::vector<std::string>{}) << "a partial download was left";
        for (int i = 0; i < kPackages; ++i) {
            const Published& package = packages[size_t(i)];
            const auto entry = cache.Find(package.Entry.Url, package.Entry.Hash, package.Expectation());
            if (!entry) {
                // The check runs one way. An entry that is present but not in mustHold is fine,
                // since the kill can fall between the end of a download and its "stored" line, or
                // before a removal reaches it.
                EXPECT_FALSE(mustHold.count(i)) << "package " << i << " was reported stored but is not in the cache";
                continue;
            }
            ++found;
            const auto bytes = tessel_test::ReadBytes(*entry);
            // Hashes the file's bytes again instead of relying on Find having accepted the entry.
            ASSERT_EQ(catalog::Sha256Hex(bytes), package.Entry.Sha256) << "the entry of package " << i << " is corrupt";
        }
    }
    // Without these two counts the test would pass even if every child died before storing
    // anything.
    EXPECT_GT(stores, 0) << "the downloader never stored a package";
    EXPECT_GT(found, 0);

    // The cache the kills left serves every package's asset (downloading what is missing).
    system.SetCacheFolders(childCache / "packages", childCache / "tmp");
    for (const Published& package : packages) {
        // Drops the previous catalog's locators, as the child does before each load, so the key
        // has to resolve through the catalog loaded next.
        system.ClearResourceLocators();
        auto catalogLoad = system.LoadContentCatalogAsync(package.CatalogUrl);
        Wait(catalogLoad);
        ASSERT_EQ(catalogLoad.Status(), OperationStatus::Succeeded) << catalogLoad.OperationException();
        auto text = system.LoadAssetAsync<catalog::TextAsset>(package.Key);
        Wait(text);
        ASSERT_EQ(text.Status(), OperationStatus::Succeeded) << text.OperationException();
        EXPECT_EQ(text.Result()->GetText(), package.Text);
        text.Release();
    }
}

} // namespace
