// tessel-pack builtin: the app's built-in catalog from assets/.
#include <gtest/gtest.h>

#include "PackRun.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/PackageArchive.h"

namespace tessel_pack_test {
namespace {

using catalog::CatalogDocument;

TEST(BuiltinPack, EveryFileBecomesAnAssetByItsKindExceptDeviceProfiles) {
    TempFolder temp;
    const fs::path assets = temp / "assets";
    WriteFile(assets / "device/default-profile.json", R"({"platform": "Android"})");
    WriteFile(assets / "pages/home.template.json", TemplateText("Home", "icons"));
    WriteFile(assets / "pictures/logo.png", MakePng(16, 16));
    WriteFile(assets / "pictures/icons.atlas.json",
              R"({"texture": "pictures/logo.png", "sprites": [{"name": "dot", "x": 0, "y": 0, "width": 8, "height": 8, "pivotX": 0.5, "pivotY": 0.5}]})");
    WriteFile(assets / "localization/en.json", R"({"Hello": "Hello"})");
    WriteFile(assets / ".hidden", "skipped");

    PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    auto document = CatalogDocument::Parse(ReadText(temp / "builtin/catalog.json"), "catalog.json");
    ASSERT_TRUE(document) << document.Error();
    EXPECT_EQ(document->Platform, "");
    ASSERT_EQ(document->Packages.size(), 1u);
    EXPECT_EQ(document->Packages[0].Name, "builtin");
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"en", "text", "localization/en.json"},
        {"home", "template", "pages/home.template.json"},
        {"icons", "spriteAtlas", "pictures/icons.atlas.json"},
        {"logo", "texture", "pictures/logo.png"}};
    ASSERT_EQ(document->Assets.size(), expected.size());
    auto archive = catalog::PackageArchive::Open(temp / "builtin" / document->Packages[0].Url);
    ASSERT_TRUE(archive) << archive.Error();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(document->Assets[i].Key, std::get<0>(expected[i]));
        EXPECT_EQ(document->Assets[i].Type, std::get<1>(expected[i]));
        EXPECT_EQ(document->Assets[i].Path, std::get<2>(expected[i]));
        EXPECT_EQ(archive->Read(std::get<2>(expected[i])).Value(), ReadBytes(assets / std::get<2>(expected[i])));
    }
    EXPECT_FALSE(archive->Contains("device/default-profile.json"));
}

TEST(BuiltinPack, WithoutAssetsTheCatalogListsNoPackageAndEarlierOnesGo) {
    TempFolder temp;
    const fs::path assets = temp / "assets";
    WriteFile(assets / "device/default-profile.json", "{}");
    WriteFile(assets / "strings.txt", "hello");
    ASSERT_EQ(RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()}).Code, 0);
    fs::remove(assets / "strings.txt");
    PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    auto document = CatalogDocument::Parse(ReadText(temp / "builtin/catalog.json"), "catalog.json");
    ASSERT_TRUE(document) << document.Error();
    EXPECT_TRUE(document->Packages.empty());
    EXPECT_TRUE(document->Assets.empty());
    EXPECT_EQ(Snapshot(temp / "builtin").size(), 1u);
}

TEST(BuiltinPack, TwoFilesWithOneKeyAreRefusedNamingBoth) {
    TempFolder temp;
    const fs::path assets = temp / "assets";
    WriteFile(assets / "a/title.txt", "one");
    WriteFile(assets / "b/title.json", "\"two\"");
    PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Stderr.find((assets / "a/title.txt").string()), std::string::npos) << run.Stderr;
    EXPECT_NE(run.Stderr.find((assets / "b/title.json").string()), std::string::npos) << run.Stderr;
}

TEST(BuiltinPack, TheBuildsCatalogFromAssetsParses) {
    auto document = CatalogDocument::Parse(ReadText(TESSEL_BUILTIN_CATALOG), TESSEL_BUILTIN_CATALOG);
    ASSERT_TRUE(document) << document.Error();
    for (const auto& package : document->Packages)
        EXPECT_TRUE(fs::exists(fs::path(TESSEL_BUILTIN_CATALOG).parent_path() / package.Url)) << package.Url;
}

} // namespace
} // namespace tessel_pack_test
