// tessel-pack builtin: the app's built-in catalog from assets/.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <tuple>
#include <utility>
#include <vector>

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
    // The atlas names its texture by the path relative to the assets folder, the same form the
    // catalog uses for asset paths.
    WriteFile(assets / "pictures/icons.atlas.json",
              R"({"texture": "pictures/logo.png", "sprites": [{"name": "dot", "x": 0, "y": 0, "width": 8, "height": 8, "pivotX": 0.5, "pivotY": 0.5}]})");
    WriteFile(assets / "localization/en.json", R"({"Hello": "Hello"})");
    WriteFile(assets / ".hidden", "skipped");

    PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    auto document = CatalogDocument::Parse(ReadText(temp / "builtin/catalog.json"), "catalog.json");
    ASSERT_TRUE(document) << document.Error();
    // The catalog names no platform, although the device profile above says Android.
    EXPECT_EQ(document->Platform, "");
    ASSERT_EQ(document->Packages.size(), 1u);
    EXPECT_EQ(document->Packages[0].Name, "builtin");
    // Key, type and path of each asset. The comparison below goes by index, so the order of the
    // catalog is checked too.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"en", "text", "localization/en.json"},
        {"home", "template", "pages/home.template.json"},
        {"icons", "spriteAtlas", "pictures/icons.atlas.json"},
        {"logo", "texture", "pictures/logo.png"}};
    // Has to stop the test on a mismatch, because the loop indexes the document's assets by the
    // expected count.
    ASSERT_EQ(document->Assets.size(), expected.size());
    // The package's Url is relative to the folder that holds catalog.json.
    auto archive = catalog::PackageArchive::Open(temp / "builtin" / document->Packages[0].Url);
    ASSERT_TRUE(archive) << archive.Error();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(document->Assets[i].Key, std::get<0>(expected[i]));
        EXPECT_EQ(document->Assets[i].Type, std::get<1>(expected[i]));
        EXPECT_EQ(document->Assets[i].Path, std::get<2>(expected[i]));
        // With no theme in the assets, the packed bytes equal the source file, templates included.
        EXPECT_EQ(archive->Read(std::get<2>(expected[i])).Value(), ReadBytes(assets / std::get<2>(expected[i])));
    }
    // Looks into the archive itself, since a file could be packed without being listed in the
    // catalog.
    EXPECT_FALSE(archive->Contains("device/default-profile.json"));
}

// Packs twice into one output folder: first with a text file, so a package is written, then with
// that file removed. The device profile stays for both runs and does not count as content, so the
// second catalog is empty.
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
    // The one entry left is the catalog parsed above; an archive remaining from the first run
    // would make it two.
    EXPECT_EQ(Snapshot(temp / "builtin").size(), 1u);
}

// Neither folder nor extension is part of the key, so a/title.txt and b/title.json both claim
// "title". The error must give both full paths, so that whoever reads it can find either file.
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

constexpr const char* kPageTemplate = R"({"format": "tessel-template", "version": 1, "root": {"name": "EmptyPage",
  "rectTransform": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}},
  "children": [{"name": "Title", "rectTransform": {"pivot": {"x": 0.5, "y": 1}, "scale": {"x": 1, "y": 1, "z": 1}}}]}})";

TEST(BuiltinPack, StandInsServeMissingPagesWithAnExistingTemplate) {
    TempFolder temp;
    const fs::path assets = temp / "assets";
    WriteFile(assets / "pages/EmptyPage.template.json", kPageTemplate);
    WriteFile(assets / "stand-ins.json",
              R"({"format": "tessel-stand-ins", "version": 1, "templates": {"HomePage": "EmptyPage", "FeaturesPage": "EmptyPage"}})");
    PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    auto document = CatalogDocument::Parse(ReadText(temp / "builtin/catalog.json"), "catalog.json");
    ASSERT_TRUE(document) << document.Error();
    std::vector<std::pair<std::string, std::string>> entries;
    // Type and path are joined into one string, so a single comparison covers keys, types, paths,
    // order and count.
    for (const auto& asset : document->Assets) entries.emplace_back(asset.Key, asset.Type + " " + asset.Path);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"EmptyPage", "template pages/EmptyPage.template.json"},
        {"FeaturesPage", "template pages/EmptyPage.template.json"},
        {"HomePage", "template pages/EmptyPage.template.json"}};
    EXPECT_EQ(entries, expected) << "the stand-in list itself is no asset";
}

TEST(BuiltinPack, BrokenStandInsAndPageRectanglesAreRefused) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"stand-ins.json", R"({"format": "tessel-stand-ins", "version": 1, "templates": {"HomePage": "Missing"}})",
         "templates['HomePage']: 'Missing' is not a template of the built-in catalog"},
        {"stand-ins.json", R"({"format": "tessel-stand-ins", "version": 1, "templates": {"EmptyPage": "EmptyPage"}})",
         "'EmptyPage' has its own template now (pages/EmptyPage.template.json); remove its stand-in"},
        {"stand-ins.json", R"({"format": "tessel-stand-ins", "version": 2, "templates": {}})", "version must be 1"},
        {"pages/Bad.template.json",
         R"({"format": "tessel-template", "version": 1, "root": {"name": "Bad", "rectTransform": {"size": {"x": 1, "y": 1}}}})",
         "root 'Bad'.rectTransform: unknown key 'size'"},
        {"pages/Bad.template.json",
         R"({"format": "tessel-template", "version": 1, "root": {"name": "Bad", "rectTransform": {"pivot": {"x": 1}}}})",
         "root 'Bad'.rectTransform.pivot: missing 'y'"},
        {"pages/Bad.template.json",
         R"({"format": "tessel-template", "version": 1, "root": {"name": "Bad", "transform": {}, "rectTransform": {}}})",
         "has both 'transform' and 'rectTransform'"},
    };
    for (const auto& [file, text, problem] : cases) {
        SCOPED_TRACE(file + ": " + text);
        // A fresh folder per case keeps one case's broken file out of the next.
        TempFolder temp;
        const fs::path assets = temp / "assets";
        WriteFile(assets / "pages/EmptyPage.template.json", kPageTemplate);
        WriteFile(assets / file, text);
        PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
        EXPECT_EQ(run.Code, 1);
        // Searched as a substring, so the text around the message may change without breaking the
        // test.
        EXPECT_NE(run.Stderr.find(problem), std::string::npos) << run.Stderr;
    }
}

// Tokens are named values, here a colour and two numbers. A style belongs to one component type
// and fills its fields, which may refer to tokens in turn: Button.Primary takes its Radius from
// Radius.Button, which is 52.
constexpr const char* kTheme = R"({"format": "tessel-theme", "version": 1,
  "tokens": {"Color.Accent": {"r": 0.2, "g": 0.4, "b": 0.8, "a": 1}, "Radius.Button": 52, "Size.Bar": 160},
  "styles": {"Button.Primary": {"type": "RoundedImage", "fields": {"Color": {"token": "Color.Accent"}, "Radius": {"token": "Radius.Button"}}}}})";

// Covers both ways a token reaches a template: directly, as in the bar's height, and through a
// style whose field names a token. The checks read the packed copy, because that is where the
// expansion shows.
TEST(BuiltinPack, TheThemeIsExpandedIntoTemplatesAndNotPacked) {
    TempFolder temp;
    const fs::path assets = temp / "assets";
    WriteFile(assets / "theme.json", kTheme);
    WriteFile(assets / "pages/Page.template.json", R"({"format": "tessel-template", "version": 1, "root": {"name": "Page",
      "children": [{"name": "Bar", "rectTransform": {"sizeDelta": {"x": 0, "y": {"token": "Size.Bar"}}},
        "components": [{"type": "RoundedImage", "style": "Button.Primary", "fields": {"Radius": 10}}]}]}})");
    PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    auto document = CatalogDocument::Parse(ReadText(temp / "builtin/catalog.json"), "catalog.json");
    ASSERT_TRUE(document) << document.Error();
    ASSERT_EQ(document->Assets.size(), 1u) << "the theme itself is no asset";
    // The size check above guards this access: a catalog with an asset in it has a package to
    // open.
    auto archive = catalog::PackageArchive::Open(temp / "builtin" / document->Packages[0].Url);
    ASSERT_TRUE(archive) << archive.Error();
    const auto bytes = archive->Read("pages/Page.template.json").Value();
    const auto packed = nlohmann::json::parse(bytes.begin(), bytes.end());
    const auto& bar = packed["root"]["children"][0];
    // The token object is replaced by its plain number, Size.Bar = 160.
    EXPECT_EQ(bar["rectTransform"]["sizeDelta"]["y"], 160);
    // The style reference is gone after expansion; only the resulting fields remain.
    EXPECT_FALSE(bar["components"][0].contains("style"));
    // Two steps lead here: Button.Primary sets Color to the token Color.Accent, whose b is 0.8.
    EXPECT_EQ(bar["components"][0]["fields"]["Color"]["b"], 0.8);
    // The style would give 52 through Radius.Button, but the component already says 10.
    EXPECT_EQ(bar["components"][0]["fields"]["Radius"], 10) << "the component's own field wins over its style";
}

// Each case is a components array, spliced into a page with a single child. That fixed shape is
// why the expected places read children[0] and components[0]. The last case uses a style that
// exists, but on a Text component instead of the RoundedImage it was made for.
TEST(BuiltinPack, UnknownThemeNamesAreRefusedWithTheirPlace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"([{"type": "RoundedImage", "fields": {"Color": {"token": "Color.Nope"}}}])",
         "template.root.children[0].components[0].fields.Color: unknown token 'Color.Nope'"},
        {R"([{"type": "RoundedImage", "style": "Button.Nope"}])",
         "root.children[0].components[0].style: unknown style 'Button.Nope'"},
        {R"([{"type": "Text", "style": "Button.Primary"}])", "the style 'Button.Primary' is for RoundedImage components"},
    };
    for (const auto& [components, problem] : cases) {
        SCOPED_TRACE(components);
        TempFolder temp;
        const fs::path assets = temp / "assets";
        WriteFile(assets / "theme.json", kTheme);
        // The raw string stops right before the array, and the closing brackets after it complete
        // the child, the root and the document.
        WriteFile(assets / "pages/Page.template.json", R"({"format": "tessel-template", "version": 1, "root": {"name": "Page",
          "children": [{"name": "Bar", "components": )" + components + "}]}}");
        PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Stderr.find(problem), std::string::npos) << run.Stderr;
    }
}

// Runs the packer twice, adding one file in between. The first run passes with the English table
// alone, which shows that the page and its key are good; the second can then fail only because of
// the added table.
TEST(BuiltinPack, ALocalizedTextKeyMissingFromATableIsRefused) {
    TempFolder temp;
    const fs::path assets = temp / "assets";
    WriteFile(assets / "pages/Page.template.json", R"({"format": "tessel-template", "version": 1, "root": {"name": "Page",
      "children": [{"name": "Title", "components": [{"type": "Text"}, {"type": "LocalizedText", "fields": {"Key": "Page.Title"}}]}]}})");
    WriteFile(assets / "localization/Strings-en.json", R"({"format": "tessel-strings", "version": 1, "strings": {"Page.Title": "Title"}})");
    ASSERT_EQ(RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()}).Code, 0);
    // The table is valid and not empty but lacks Page.Title, so one table having the key is not
    // enough: every table needs it.
    WriteFile(assets / "localization/Strings-zh.json", R"({"format": "tessel-strings", "version": 1, "strings": {"Page.Hint": "x"}})");
    PackResult run = RunPack({"builtin", assets.string(), "--out", (temp / "builtin").string()});
    EXPECT_EQ(run.Code, 1);
    // The message names the template, the key and the table, the latter by its file name without
    // the extension.
    EXPECT_NE(run.Stderr.find("Page.template.json: LocalizedText key 'Page.Title' is not in the string table 'Strings-zh'"),
              std::string::npos) << run.Stderr;
}

// Reads the catalog at the path compiled into the test instead of running the packer, so that file
// must exist before the tests run.
TEST(BuiltinPack, TheBuildsCatalogFromAssetsParses) {
    auto document = CatalogDocument::Parse(ReadText(TESSEL_BUILTIN_CATALOG), TESSEL_BUILTIN_CATALOG);
    ASSERT_TRUE(document) << document.Error();
    // Package files are looked up beside the catalog. A catalog without packages passes, as it is
    // a valid result for assets with nothing to pack.
    for (const auto& package : document->Packages)
        EXPECT_TRUE(fs::exists(fs::path(TESSEL_BUILTIN_CATALOG).parent_path() / package.Url)) << package.Url;
}

} // namespace
} // namespace tessel_pack_test
