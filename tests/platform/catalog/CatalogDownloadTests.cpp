/*
 * Downloads catalogs and packages from a local content server and follows them through
 * verification, the device cache and asset loading. Publish builds a package and puts it and its
 * catalog on the server; LoadCatalog then makes the catalog's keys known to the system, after
 * which a test loads assets or asks for sizes. Operations are asynchronous, so a test steps or
 * waits until they are done before it reads the outcome. The server's hit counts show whether a
 * package came over the network or from the cache, and loaded handles are released again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "CatalogTestSupport.h"
#include "support/ContentServer.h"

namespace {

using catalog::OperationStatus;
using catalog::PackageFile;
namespace fs = std::filesystem;

using tessel_test::ContentServer;

// The fixed seed gives the same bytes on each run. The cast keeps the low eight bits of each
// random number, which leaves a compressor nothing to shorten.
std::string Noise(size_t _size) {
    std::mt19937 random(7);
    std::string text(_size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

class CatalogDownloadTest : public tessel_test::CatalogTest {
protected:
    // Publishes castle/android.json with package "castle" (relative URL) holding a large,
    // incompressible text asset, so the transfer takes many pieces.
    catalog::PackageEntry Publish(bool _slow, bool _corrupt = false) {
        auto entry = tessel_test::BuildPackage(dir / "build", "castle",
                                               {PackageFile::FromText("CastleProperty.json", R"({"TrackerType": 0})"),
                                                PackageFile::FromText("noise.bin", Noise(300 * 1024))});
        // The URL is relative to the catalog's own folder, so the package is served under castle/
        // plus this path. Part of the content hash goes into the name.
        entry.Url = "packages/castle-" + entry.Hash.substr(0, 8) + ".zip";
        auto bytes = tessel_test::ReadBytes(dir / "build/castle.zip");
        // Flips a single bit a third of the way in, after the entry was computed. The length still
        // matches the catalog, so the damage has to be found from the content.
        if (_corrupt) bytes[bytes.size() / 3] ^= 0x40;
        server.Put("castle/" + entry.Url, bytes, _slow);
        catalog::CatalogDocument doc;
        doc.Packages = {entry};
        doc.Assets = {{"CastleProperty", "text", "castle", "CastleProperty.json"}, {"Castle", "mesh", "castle", "noise.bin"}};
        server.Put("castle/android.json", doc.Write());
        return entry;
    }
    // Call it after Publish, as the server must already hold the catalog. It returns void because
    // ASSERT_EQ leaves the function with a plain return.
    void LoadCatalog() {
        auto catalog = system.LoadContentCatalogAsync(server.Url("castle/android.json"));
        Wait(catalog);
        ASSERT_EQ(catalog.Status(), OperationStatus::Succeeded) << catalog.OperationException();
    }

    ContentServer server;
};

TEST_F(CatalogDownloadTest, DependencyDownloadReportsTheFractionOfBytesReceived) {
    auto entry = Publish(/*slow*/ true);
    LoadCatalog();
    auto size = system.GetDownloadSizeAsync("Castle");
    ASSERT_EQ(size.Status(), OperationStatus::Succeeded);
    // With nothing cached yet, the size is that of the whole package, even though the key names a
    // single asset in it.
    EXPECT_EQ(size.Result(), static_cast<std::int64_t>(entry.Size));

    auto download = system.DownloadDependenciesAsync("Castle");
    std::vector<float> seen;
    ASSERT_TRUE(StepUntil([&] {
        // Sampled once per step, including the last one, so the list shows the progress as a
        // caller polling each frame would see it.
        seen.push_back(download.PercentComplete());
        return download.IsDone();
    }));
    ASSERT_EQ(download.Status(), OperationStatus::Succeeded) << download.OperationException();
    EXPECT_FLOAT_EQ(download.PercentComplete(), 1.0f);
    // Progress may stand still between frames but must not go back. The next check wants a value
    // strictly inside the range, which a jump from 0 to 1 would not give; the slow server makes
    // such values appear.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float _f) { return _f > 0.05f && _f < 0.95f; }))
        << "no intermediate fraction among " << seen.size() << " frames";
    // The package is in the cache now, so nothing is left to download.
    EXPECT_EQ(system.GetDownloadSizeAsync("Castle").Result(), 0);

    // Loads now come from the device cache; the package is not fetched again.
    auto text = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    Wait(text);
    ASSERT_EQ(text.Status(), OperationStatus::Succeeded) << text.OperationException();
    EXPECT_EQ(text.Result()->GetText(), R"({"TrackerType": 0})");
    EXPECT_FALSE(text.Result()->IsTrustedCode());  // plain HTTP: never trusted code
    EXPECT_EQ(server.Hits("castle/" + entry.Url), 1);
    text.Release();
}

TEST_F(CatalogDownloadTest, SimultaneousLoadsFetchAPackageOnce) {
    auto entry = Publish(/*slow*/ false);
    LoadCatalog();
    auto text = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    // Started before the first load is waited for, so both need the same package while it is still
    // missing from the cache.
    auto mesh = system.LoadAssetAsync<catalog::MeshAsset>("Castle");
    Wait(text);
    Wait(mesh);
    ASSERT_EQ(text.Status(), OperationStatus::Succeeded) << text.OperationException();
    ASSERT_EQ(mesh.Status(), OperationStatus::Succeeded) << mesh.OperationException();
    EXPECT_EQ(mesh.Result()->GetSize(), 300u * 1024u);
    EXPECT_EQ(server.Hits("castle/" + entry.Url), 1);
    text.Release();
    mesh.Release();
}

TEST_F(CatalogDownloadTest, ACorruptPackageFailsItsLoadAndLeavesNothingInTheCache) {
    auto entry = Publish(/*slow*/ false, /*corrupt*/ true);
    LoadCatalog();
    auto text = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    Wait(text);
    ASSERT_EQ(text.Status(), OperationStatus::Failed);
    const std::string url = server.Url("castle/" + entry.Url);
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test. It
    // stops before the computed digest, which the test does not work out.
    EXPECT_EQ(text.OperationException().rfind("package 'castle' from " + url + " failed verification (its SHA-256 is ", 0), 0u)
        << text.OperationException();
    EXPECT_NE(text.OperationException().find("the download was deleted"), std::string::npos);
    EXPECT_FALSE(system.GetDeviceCache()->Contains(url, entry.Hash));
    EXPECT_FALSE(fs::exists(system.GetDeviceCache()->EntryPath(url, entry.Hash)));
    // The partial file must be gone from the scratch folder too, not just missing from the cache's
    // index.
    EXPECT_TRUE(fs::is_empty(dir / "cache/tmp"));
    // Still the full size: a failed download must not count as cached.
    EXPECT_EQ(system.GetDownloadSizeAsync("Castle").Result(), static_cast<std::int64_t>(entry.Size));
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

TEST_F(CatalogDownloadTest, ADownloadThatCannotBeStoredFailsNamingTheFileAndLeavesNoEntry) {
    auto entry = Publish(/*slow*/ false);
    LoadCatalog();
    // The scratch folder is gone and a file stands in its place: the body has nowhere to go.
    fs::remove_all(dir / "cache/tmp");
    // A plain file where the folder should be makes creating anything beneath it fail.
    tessel_test::WriteBytes(dir / "cache/tmp", {1});
    auto text = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    Wait(text);
    ASSERT_EQ(text.Status(), OperationStatus::Failed);
    const std::string url = server.Url("castle/" + entry.Url);
    // The message must carry the package, its URL and the path that could not be created. What
    // follows the scratch folder's path is left open.
    EXPECT_EQ(text.OperationException().rfind("package 'castle' could not be downloaded from " + url +
                                                  ": package 'castle': cannot create '" + (dir / "cache/tmp").string(),
                                              0),
              0u)
        << text.OperationException();
    EXPECT_FALSE(fs::exists(system.GetDeviceCache()->EntryPath(url, entry.Hash)));

    // Once the folder is back, the same load downloads and stores the package.
    fs::remove(dir / "cache/tmp");
    fs::create_directories(dir / "cache/tmp");
    // A new load of the same key must try again and not repeat the earlier failure.
    auto again = system.LoadAssetAsync<catalog::TextAsset>("CastleProperty");
    Wait(again);
    ASSERT_EQ(again.Status(), OperationStatus::Succeeded) << again.OperationException();
    EXPECT_TRUE(system.GetDeviceCache()->Contains(url, entry.Hash));
    EXPECT_TRUE(fs::is_empty(dir / "cache/tmp"));
    again.Release();
}

TEST_F(CatalogDownloadTest, UnreachableCatalogsAndPackagesFailWithTheirReason) {
    auto catalog = system.LoadContentCatalogAsync(server.Url("absent/android.json"));
    Wait(catalog);
    EXPECT_EQ(catalog.Status(), OperationStatus::Failed);
    EXPECT_EQ(catalog.OperationException().rfind("catalog '" + server.Url("absent/android.json") + "' could not be loaded: HTTP 404", 0), 0u)
        << catalog.OperationException();
    // A catalog that failed to load must not leave a locator behind.
    EXPECT_TRUE(system.GetResourceLocators().empty());

    // The hash is well formed, so the request does reach the server and fails there with 404.
    auto package = system.LoadPackageFromUrlAsync(server.Url("absent.zip"), std::string(32, 'a'));
    Wait(package);
    EXPECT_EQ(package.Status(), OperationStatus::Failed);
    EXPECT_NE(package.OperationException().find("could not be downloaded from " + server.Url("absent.zip") + ": HTTP 404"),
              std::string::npos)
        << package.OperationException();
    auto badHash = system.LoadPackageFromUrlAsync(server.Url("absent.zip"), "not-a-hash");
    // A malformed hash is refused at once: the operation is already done without a wait or a step.
    EXPECT_TRUE(badHash.IsDone());
    EXPECT_NE(badHash.OperationException().find("is not 32 hex digits"), std::string::npos);
}

TEST_F(CatalogDownloadTest, APackageByUrlAndVersionHashComesFromTheCacheTheSecondTime) {
    // There is no catalog here, so the package carries its own manifest, which maps the name
    // Library to library.json.
    catalog::PackageManifest manifest;
    manifest.Assets = {{"Library", "referenceImageLibrary", "library.json"}};
    auto entry = tessel_test::BuildPackage(
        dir / "build", "pictures",
        {PackageFile::FromText(std::string(catalog::PackageManifest::FileName), manifest.Write()),
         PackageFile::FromText("library.json", R"({"images": [{"name": "a", "guid": "44444444444444444444444444444444", "width": 1}]})")});
    server.Put("pictures.bundle", tessel_test::ReadBytes(dir / "build/pictures.zip"));

    // Both handles are released by the end of a round, so the second round has to load the package
    // again, this time from the cache.
    for (int round = 0; round < 2; ++round) {
        auto package = system.LoadPackageFromUrlAsync(server.Url("pictures.bundle"), entry.Hash);
        Wait(package);
        ASSERT_EQ(package.Status(), OperationStatus::Succeeded) << package.OperationException();
        auto library = system.LoadPackageAssetAsync<catalog::ReferenceImageLibrary>(*package.Result(), "Library");
        Wait(library);
        ASSERT_EQ(library.Status(), OperationStatus::Succeeded) << library.OperationException();
        package.Release();  // the library stays loaded
        // Read after the package handle was released: the library's own handle must keep its data
        // usable.
        EXPECT_EQ(library.Result()->Count(), 1u);
        library.Release();
    }
    // Two loads and one request: the URL and the version hash together found the stored copy.
    EXPECT_EQ(server.Hits("pictures.bundle"), 1);
    EXPECT_EQ(system.LoadedPackageCount(), 0u);
}

} // namespace
