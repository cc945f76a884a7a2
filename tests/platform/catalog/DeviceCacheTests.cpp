/*
 * Exercises the on-disk package cache, the checksum that follows a growing file, download-size
 * queries, and the rules for trusting and resolving content addresses. The cache tests build a
 * real zip in a temporary folder, then hand its bytes with the catalog's size and checksums to
 * Store, or piece by piece to a writer from BeginStore that ends in Commit. Contains must then
 * agree with what lies on disk: the package at EntryPath and the ".ok" sidecar next to it. Several
 * tests damage those files by hand between calls, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include "CatalogTestSupport.h"
#include "platform/catalog/DeviceCache.h"
#include "platform/catalog/TrailingChecksum.h"

namespace {

using catalog::DeviceCache;
using catalog::PackageExpectation;
using catalog::PackageFile;
namespace fs = std::filesystem;

const std::string kUrl = "https://content.example/castle/castle.zip";

// Each test starts from one genuine package: its bytes in memory, its version hash and the
// expectation a catalog would carry for it. Tests damage copies of the bytes, so the expectation
// goes on describing the intact package.
class DeviceCacheTest : public ::testing::Test {
protected:
    DeviceCacheTest() {
        auto entry = tessel_test::BuildPackage(dir / "src", "castle", {PackageFile::FromText("a.txt", std::string(3000, 'a'))});
        bytes = tessel_test::ReadBytes(dir / "src/castle.zip");
        hash = entry.Hash;
        // The last field is the label that failure messages start with, which is why the tests
        // below look for "package 'castle'" at the front of an error.
        expected = {entry.Size, entry.Crc32, entry.Sha256, "package 'castle'"};
    }
    // Counts whatever is in the scratch folder, not just the cache's own files. The directory
    // iterator throws if the folder is missing, so call this only once the cache has made it.
    size_t TemporaryFiles() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir / "tmp")) ++count;
        return count;
    }

    // Declared first so that it is destroyed last, after the members filled from its files.
    tessel_test::TempDir dir;
    std::vector<std::uint8_t> bytes;
    std::string hash;
    PackageExpectation expected;
};

TEST_F(DeviceCacheTest, StoresAVerifiedPackageUnderUrlAndHash) {
    DeviceCache cache(dir / "packages", dir / "tmp");
    EXPECT_FALSE(cache.Contains(kUrl, hash, expected));
    auto stored = cache.Store(kUrl, hash, bytes, expected);
    ASSERT_TRUE(stored) << stored.Error();
    EXPECT_EQ(stored.Value(), cache.EntryPath(kUrl, hash));
    EXPECT_EQ(tessel_test::ReadBytes(stored.Value()), bytes);
    EXPECT_TRUE(cache.Contains(kUrl, hash, expected));
    EXPECT_FALSE(cache.Contains(kUrl, std::string(32, '0'), expected));          // another version
    EXPECT_FALSE(cache.Contains(kUrl, hash, {0, 0, std::string(64, 'f'), ""}));  // the catalog changed its checksum
    EXPECT_EQ(TemporaryFiles(), 0u);

    // A new version replaces the old one.
    const std::string newer(32, 'e');
    // The same bytes are accepted under a made-up hash: the hash names the version, while the
    // expectation decides whether the content is right. Only the key differs here, so the old
    // entry's disappearance must come from the change of version.
    ASSERT_TRUE(cache.Store(kUrl, newer, bytes, expected));
    EXPECT_TRUE(cache.Contains(kUrl, newer));
    EXPECT_FALSE(fs::exists(cache.EntryPath(kUrl, hash)));
}

TEST_F(DeviceCacheTest, ACorruptDownloadIsDeletedAndLeavesNoEntry) {
    DeviceCache cache(dir / "packages", dir / "tmp");
    auto corrupt = bytes;
    // XOR with 1 is certain to change the byte and leaves the length alone, so the size still
    // matches and the SHA-256 has to catch the damage.
    corrupt[corrupt.size() / 2] ^= 0x01;  // one bit of one byte
    auto stored = cache.Store(kUrl, hash, corrupt, expected);
    ASSERT_FALSE(stored);
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // "starts with". The actual digest follows this prefix and is not spelled out.
    EXPECT_EQ(stored.Error().rfind("package 'castle' from " + kUrl + " failed verification (its SHA-256 is ", 0), 0u)
        << stored.Error();
    EXPECT_NE(stored.Error().find("the catalog says " + expected.Sha256 + "); the download was deleted"), std::string::npos);
    EXPECT_FALSE(fs::exists(cache.EntryPath(kUrl, hash)));
    EXPECT_FALSE(cache.Contains(kUrl, hash));
    EXPECT_EQ(TemporaryFiles(), 0u);

    // One byte short: here the message reports the size, not a digest.
    auto truncated = std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1);
    auto short_ = cache.Store(kUrl, hash, truncated, expected);
    ASSERT_FALSE(short_);
    EXPECT_NE(short_.Error().find("its size is " + std::to_string(bytes.size() - 1) + " bytes"), std::string::npos);
}

TEST_F(DeviceCacheTest, WhatACrashLeavesBehindNeverPassesForValid) {
    {
        DeviceCache cache(dir / "packages", dir / "tmp");
        // Crash after the rename, before the sidecar: the whole, correct package is in place.
        tessel_test::WriteBytes(cache.EntryPath(kUrl, hash), bytes);
        EXPECT_FALSE(cache.Contains(kUrl, hash, expected));
        EXPECT_FALSE(cache.Contains(kUrl, hash));
        // A sidecar whose file was cut short afterwards does not vouch for it either.
        ASSERT_TRUE(cache.Store(kUrl, hash, bytes, expected));
        // The sidecar from the Store above stays as it was; only the package shrinks to 100 bytes,
        // so the two no longer agree.
        tessel_test::WriteBytes(cache.EntryPath(kUrl, hash), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
        EXPECT_FALSE(cache.Contains(kUrl, hash, expected));
    }
    // Crash during the download: a partial temporary file; the next run removes it.
    tessel_test::WriteBytes(dir / "tmp/pkg-1234abcd.part", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
    tessel_test::WriteBytes(dir / "tmp/other-owner.bin", {1, 2, 3});
    // Constructing a cache is what clears leftovers. It removes the "pkg-….part" file but must
    // leave files of other owners in the same folder alone.
    DeviceCache next(dir / "packages", dir / "tmp");
    EXPECT_FALSE(fs::exists(dir / "tmp/pkg-1234abcd.part"));
    EXPECT_TRUE(fs::exists(dir / "tmp/other-owner.bin"));
    // The 100-byte package from the first block is still in place. Clearing the scratch folder
    // does not make it valid, and the Store that follows has to replace it.
    EXPECT_FALSE(next.Contains(kUrl, hash, expected));
    ASSERT_TRUE(next.Store(kUrl, hash, bytes, expected));
    EXPECT_TRUE(next.Contains(kUrl, hash, expected));
}

TEST_F(DeviceCacheTest, AWriterStoresWhatArrivesInPiecesOrLeavesNothing) {
    DeviceCache cache(dir / "packages", dir / "tmp");
    {
        // Abandoned mid-way (a transfer that broke off): its temporary file goes with it.
        auto writer = cache.BeginStore(kUrl, hash, expected);
        ASSERT_TRUE(writer) << writer.Error();
        // After the first write exactly one temporary file exists. It belongs to the writer, and
        // leaving this block without Commit destroys the writer and the file with it.
        ASSERT_TRUE(writer.Value()->Write(std::span(bytes).first(100)));
        EXPECT_EQ(TemporaryFiles(), 1u);
    }
    EXPECT_EQ(TemporaryFiles(), 0u);
    EXPECT_FALSE(cache.Contains(kUrl, hash));

    auto writer = cache.BeginStore(kUrl, hash, expected);
    ASSERT_TRUE(writer);
    // The last piece is usually shorter, hence the min: 1000 bytes would arrive as 777 at offset 0
    // and 223 at offset 777. Without it, subspan would reach past the end.
    for (size_t at = 0; at < bytes.size(); at += 777)
        ASSERT_TRUE(writer.Value()->Write(std::span(bytes).subspan(at, std::min<size_t>(777, bytes.size() - at))));
    EXPECT_EQ(writer.Value()->Written(), bytes.size());
    auto stored = writer.Value()->Commit();
    ASSERT_TRUE(stored) << stored.Error();
    EXPECT_EQ(tessel_test::ReadBytes(stored.Value()), bytes);
    EXPECT_TRUE(cache.Contains(kUrl, hash, expected));
    EXPECT_EQ(TemporaryFiles(), 0u);

    // Storing the same entry again (its old file and sidecar in place) replaces both.
    ASSERT_TRUE(cache.Store(kUrl, hash, bytes, expected));
    EXPECT_TRUE(cache.Contains(kUrl, hash, expected));

    // The scratch folder went away under the cache: the write fails, naming the file.
    fs::remove_all(dir / "tmp");
    // A regular file now has the folder's name, so nothing can be created below it, whatever
    // rights the test runs with.
    tessel_test::WriteBytes(dir / "tmp", {1});
    auto blocked = cache.BeginStore(kUrl, std::string(32, 'b'), expected);
    // BeginStore still succeeds, because the obstacle only shows when the first Write needs its
    // file. Callers therefore have to check Write and Commit as well.
    ASSERT_TRUE(blocked);
    EXPECT_FALSE(blocked.Value()->Write(bytes));
    EXPECT_EQ(blocked.Value()->Failure().rfind("package 'castle': cannot create '" + (dir / "tmp").string(), 0), 0u)
        << blocked.Value()->Failure();
    // A failed write is final for this writer: Commit must not turn it into an entry.
    EXPECT_FALSE(blocked.Value()->Commit());
}

// The sums of a file as it grows, read back on their own thread: the same as summing the
// bytes in order; a file shorter than what was written, or none at all, fails naming it.
TEST(TrailingChecksum, SumsWhatWasWrittenAndFailsOnAFileThatIsNotThere) {
    tessel_test::TempDir dir;
    std::vector<std::uint8_t> bytes(3 << 20);
    // i * 7 alone repeats every 256 bytes, so equal-sized blocks would look alike. Adding i / 4096
    // shifts each 4096-byte block by one: byte 0 is 0, while byte 4096 is 28672 + 1, which
    // truncates to 1. Blocks read in the wrong order within a megabyte therefore change the sums.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    const fs::path file = dir / "growing";
    // The file has to exist before the checksum is pointed at it. Opening the stream afterwards
    // truncates this same file and does not make another.
    tessel_test::WriteBytes(file, {});
    {
        catalog::TrailingChecksum sums(file);
        std::ofstream out(file, std::ios::binary);
        // 3145728 bytes make 31 pieces of 100000 and a last one of 45728.
        for (size_t at = 0; at < bytes.size(); at += 100000) {
            const size_t count = std::min<size_t>(100000, bytes.size() - at);
            out.write(reinterpret_cast<const char*>(bytes.data() + at), std::streamsize(count));
            // Flush before announcing: bytes still in the stream's buffer are not in the file yet,
            // and the reading thread would be told of data it cannot find.
            out.flush();
            // Takes the total written so far, not the size of this piece: 100000, then 200000, and
            // so on.
            sums.Written(at + count);
        }
        auto summed = sums.Finish();
        ASSERT_TRUE(summed) << summed.Error();
        EXPECT_EQ(summed.Value().Size, bytes.size());
        EXPECT_EQ(summed.Value().Crc32, catalog::Crc32(bytes));
        EXPECT_EQ(summed.Value().Sha256, catalog::Sha256Hex(bytes));
    }
    {
        catalog::TrailingChecksum sums(file);
        // Announces 3145729 bytes for a file of 3145728, so the reader runs out one byte early.
        sums.Written(bytes.size() + 1);
        auto cut = sums.Finish();
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.Error(), "cannot read back '" + file.string() + "': it is shorter than written");
    }
    {
        // Construction does not report the missing file; the error comes out of Finish.
        catalog::TrailingChecksum sums(dir / "missing");
        sums.Written(1);
        auto missing = sums.Finish();
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.Error().rfind("cannot read back '" + (dir / "missing").string() + "': ", 0), 0u) << missing.Error();
    }
    {
        catalog::TrailingChecksum abandoned(file);  // never finished: the destructor stops it
        abandoned.Written(bytes.size());
    }
}

TEST_F(DeviceCacheTest, ASidecarWhoseBytesNeverReachedTheDiskDoesNotVouch) {
    // Sidecars are not synced: after a crash one may be empty, cut short or zero-filled.
    DeviceCache cache(dir / "packages", dir / "tmp");
    ASSERT_TRUE(cache.Store(kUrl, hash, bytes, expected));
    // += appends to the file name itself, giving "<entry>.ok"; /= would have added a path
    // component below the entry.
    const fs::path sidecar = fs::path(cache.EntryPath(kUrl, hash)) += ".ok";
    const auto whole = tessel_test::ReadBytes(sidecar);
    // Guards the end() - 2 below, and makes sure the shortened copy is not simply the empty case
    // again.
    ASSERT_GT(whole.size(), 2u);
    const std::vector<std::vector<std::uint8_t>> lost = {
        {},
        std::vector<std::uint8_t>(whole.begin(), whole.end() - 2),  // all but the closing brace and newline
        std::vector<std::uint8_t>(whole.size(), 0),
        [&] {
            auto tail = whole;
            // Zeroes the second half: of 40 bytes, 0 to 19 stay and 20 to 39 become 0.
            std::fill(tail.begin() + tail.size() / 2, tail.end(), 0);
            return tail;
        }(),
    };
    // The package itself stays intact throughout, so each refusal is owed to the sidecar alone.
    // The index in the message tells which kind of loss got through.
    for (size_t i = 0; i < lost.size(); ++i) {
        tessel_test::WriteBytes(sidecar, lost[i]);
        EXPECT_FALSE(cache.Contains(kUrl, hash, expected)) << "case " << i;
        EXPECT_FALSE(cache.Contains(kUrl, hash)) << "case " << i;
    }
}

// The size query and the dependency download against a catalog whose packages are remote,
// with the cache filled by hand: nothing goes over the network here.
class CacheQueryTest : public tessel_test::CatalogTest {};

TEST_F(CacheQueryTest, SizeCountsOnlyPackagesNotCachedUnderTheirCurrentHash) {
    catalog::CatalogDocument doc;
    auto base = tessel_test::BuildPackage(dir / "src", "base", {PackageFile::FromText("b.txt", "base")});
    // The last argument lists dependencies: castle needs base, so a query for castle has to count
    // both.
    auto castle = tessel_test::BuildPackage(dir / "src", "castle", {PackageFile::FromText("c.txt", "castle")}, {"base"});
    auto local = tessel_test::BuildPackage(dir / "local", "local", {PackageFile::FromText("l.txt", "local")});
    base.Url = "http://127.0.0.1:9/content/base.zip";
    castle.Url = "http://127.0.0.1:9/content/castle.zip";
    doc.Packages = {base, castle, local};
    // The key "Castle" leads to two assets, one in a remote package and one in a local one, so one
    // query covers both kinds.
    doc.Assets = {{"Castle", "text", "castle", "c.txt"}, {"Castle", "template", "local", "l.txt"}, {"Base", "text", "base", "b.txt"}};
    ASSERT_TRUE(system.AddLocalCatalog(tessel_test::WriteCatalog(dir / "local/catalog.json", doc)));

    // Returns -1 for a failed query, which cannot be mistaken for a size, not even for the 0 of a
    // fully cached key. The query must already be done when the call returns.
    auto size = [&](const std::string& _key) {
        auto query = system.GetDownloadSizeAsync(_key);
        EXPECT_TRUE(query.IsDone());
        return query.Status() == catalog::OperationStatus::Succeeded ? query.Result() : -1;
    };
    // Local packages never count; "Castle" needs castle and base.
    EXPECT_EQ(size("Castle"), static_cast<std::int64_t>(castle.Size + base.Size));

    auto cache = system.GetDeviceCache();
    ASSERT_TRUE(cache);
    PackageExpectation baseExpected{base.Size, base.Crc32, base.Sha256, "package 'base'"};
    // Stored under the package's own URL and hash, the pair the size query looks up. From here on
    // only castle is missing.
    ASSERT_TRUE(cache->Store(base.Url, base.Hash, tessel_test::ReadBytes(dir / "src/base.zip"), baseExpected));
    EXPECT_EQ(size("Castle"), static_cast<std::int64_t>(castle.Size));
    EXPECT_EQ(size("Base"), 0);

    // Everything there: the dependency download completes before the call returns.
    auto download = system.DownloadDependenciesAsync("Base");
    EXPECT_TRUE(download.IsDone());
    EXPECT_EQ(download.Status(), catalog::OperationStatus::Succeeded);
    EXPECT_FLOAT_EQ(download.PercentComplete(), 1.0f);

    // A cached copy under an older hash counts as missing.
    ASSERT_TRUE(cache->Store(castle.Url, std::string(32, '0'), tessel_test::ReadBytes(dir / "src/castle.zip"), {}));
    EXPECT_EQ(size("Castle"), static_cast<std::int64_t>(castle.Size));

    auto unknown = system.GetDownloadSizeAsync("Nowhere");
    EXPECT_EQ(unknown.OperationException(), "no registered catalog has the key 'Nowhere'");
}

TEST(TrustedSource, OnlyHttpsBelowTheContentServerOrAllowedLocalContent) {
    settings::Settings current;
    current.Set("ContentBaseUrl", "https://Content.Example/base");
    // Settings keeps a pointer to this local object, so it has to be reset before the function
    // ends. The checks use EXPECT, which does not return early, so the reset at the end is reached
    // after a failed check too.
    settings::Settings::SetCurrent(&current);
    struct Case {
        const char* location;
        bool trusted;
    };
    // Two rows worked through: "/base/castle/%2e%2e/%2e%2e/x.json" decodes to
    // "/base/castle/../../x.json" and resolves to "/x.json", outside the base path.
    // "/%62ase/x.json" decodes to "/base/x.json" and is inside. Dots in a query are not path
    // segments and change nothing.
    const Case cases[] = {
        {"https://content.example/base/castle/android.json", true},
        {"https://CONTENT.example/base/x.json", true},
        {"http://content.example/base/castle/android.json", false},  // not HTTPS
        {"https://content.example/basement/x.json", false},         // not below the base path
        {"https://content.example/base/../other/x.json", false},
        {"https://content.example.evil/base/x.json", false},
        {"https://other.example/base/x.json", false},
        // Decided on the address as a server reads it: escapes of unreserved characters decoded,
        // dot segments resolved, hidden separators refused.
        {"https://content.example/base/%2e%2e/x/catalog.json", false},
        {"https://content.example/base/.%2E/x/catalog.json", false},
        {"https://content.example/base/castle/%2e%2e/%2e%2e/x.json", false},
        {"https://content.example/base/..%2F..%2Fx.json", false},
        {"https://content.example/base/castle\\..\\..\\x.json", false},
        {"https://content.example/base/%zz/x.json", false},
        {"https://content.example/%62ase/x.json", true},
        {"https://content.example/base/castle/../x.json?v=%2e%2e", true},
    };
    for (const auto& c : cases) EXPECT_EQ(catalog::ResourceLocator::IsTrustedSource(c.location, false), c.trusted) << c.location;
    // Local content needs the explicit setting. The same call succeeds once AllowLocalContent is
    // set, so the setting is read on each call.
    EXPECT_FALSE(catalog::ResourceLocator::IsTrustedSource("/data/catalog.json", true));
    current.Set("AllowLocalContent", "true");
    EXPECT_TRUE(catalog::ResourceLocator::IsTrustedSource("/data/catalog.json", true));
    current.Set("ContentBaseUrl", "http://content.example/base");  // a plain-HTTP server is never trusted
    EXPECT_FALSE(catalog::ResourceLocator::IsTrustedSource("https://content.example/base/x.json", false));
    settings::Settings::SetCurrent(nullptr);
}

TEST(ResolveUrl, RelativeReferencesFollowTheCatalogsUrl) {
    using catalog::ResourceLocator;
    // The catalog's file name and query are dropped before joining, leaving "/a/b/" as the
    // starting folder. "../x/castle.zip" then climbs one level to "/a/x/castle.zip", and
    // "//other.example/p.zip" keeps only the https scheme.
    const std::string base = "https://cdn.example/a/b/catalog.json?v=2";
    EXPECT_EQ(ResourceLocator::ResolveUrl(base, "castle.zip"), "https://cdn.example/a/b/castle.zip");
    EXPECT_EQ(ResourceLocator::ResolveUrl(base, "../x/castle.zip"), "https://cdn.example/a/x/castle.zip");
    EXPECT_EQ(ResourceLocator::ResolveUrl(base, "/root.zip"), "https://cdn.example/root.zip");
    EXPECT_EQ(ResourceLocator::ResolveUrl(base, "//other.example/p.zip"), "https://other.example/p.zip");
    EXPECT_EQ(ResourceLocator::ResolveUrl(base, "http://abs.example/p.zip"), "http://abs.example/p.zip");
    EXPECT_EQ(ResourceLocator::ResolveUrl(base, "p.zip?sig=1"), "https://cdn.example/a/b/p.zip?sig=1");
}

} // namespace
