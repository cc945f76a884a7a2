/*
 * Checks how catalog JSON is parsed, normalised, written back and refused. The tests start from
 * one valid JSON tree, change a copy where needed, dump it to text and hand that to Parse, which
 * yields either a document or an error text. The name passed along with the text is what the
 * errors quote. Inputs that a JSON tree cannot hold, or that are easier to give as text, are built
 * as strings.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/catalog/CatalogDocument.h"

namespace {

using catalog::CatalogDocument;
using Json = nlohmann::json;

// Placeholders of the right length and alphabet: 64 hex digits for a SHA-256 and 32 for a package
// hash.
const std::string sha(64, 'a');
const std::string hash(32, 'b');

// The error cases address entries by index, so the order here matters: packages[1] is castle,
// which depends on base, and assets[1] and assets[2] share the key Castle under different types,
// which is allowed. The first asset's path begins with "./" to exercise normalisation, and base's
// crc32 is the largest 32-bit value. Json::array() is needed for the empty dependency list, since
// empty braces would make a null.
Json ValidCatalog() {
    return Json{{"format", "tessel-catalog"},
                {"version", 1},
                {"platform", "android"},
                {"packages",
                 {{{"name", "base"}, {"url", "base.zip"}, {"size", 10}, {"crc32", 4294967295u}, {"sha256", sha},
                   {"hash", hash}, {"dependencies", Json::array()}},
                  {{"name", "castle"}, {"url", "https://cdn.example/castle.zip"}, {"size", 20}, {"crc32", 1},
                   {"sha256", sha}, {"hash", hash}, {"dependencies", {"base"}}}}},
                {"assets",
                 {{{"key", "CastleProperty"}, {"type", "text"}, {"package", "castle"}, {"path", "./CastleProperty.json"}},
                  {{"key", "Castle"}, {"type", "template"}, {"package", "castle"}, {"path", "Castle.template.json"}},
                  {{"key", "Castle"}, {"type", "text"}, {"package", "castle"}, {"path", "Castle.txt"}}}}};
}

TEST(CatalogDocument, ParsesTheFixedFormatAndRoundTripsThroughWrite) {
    auto parsed = CatalogDocument::Parse(ValidCatalog().dump(), "c.json");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed->Platform, "android");
    ASSERT_EQ(parsed->Packages.size(), 2u);
    EXPECT_EQ(parsed->Packages[0].Crc32, 4294967295u);
    EXPECT_EQ(parsed->Packages[1].Dependencies, std::vector<std::string>{"base"});
    ASSERT_EQ(parsed->Assets.size(), 3u);
    EXPECT_EQ(parsed->Assets[0].Path, "CastleProperty.json"); // normalised
    ASSERT_NE(parsed->FindAsset("Castle", "template"), nullptr);
    EXPECT_EQ(parsed->FindAsset("Castle", "template")->Path, "Castle.template.json");

    // The first text and the written one differ, as the path was normalised, so the round trip
    // compares the parsed documents and then the two written texts.
    std::string written = parsed->Write();
    auto again = CatalogDocument::Parse(written, "c2.json");
    ASSERT_TRUE(again) << again.Error();
    EXPECT_EQ(again.Value(), parsed.Value());
    EXPECT_EQ(again->Write(), written);
    EXPECT_TRUE(parsed->Validate("c.json"));
}

TEST(CatalogDocument, IgnoresUnknownTopLevelKeysAndUnknownAssetTypes) {
    Json doc = ValidCatalog();
    doc["generator"] = "a newer writer";
    // This entry is dropped without failing the catalog, so the asset count below stays at 3.
    doc["assets"].push_back({{"key", "Hologram"}, {"type", "volumetric"}, {"package", "castle"}, {"path", "h.bin"}});
    // An unknown field inside a package entry is tolerated as well.
    doc["packages"][0]["signature"] = "xyz";
    auto parsed = CatalogDocument::Parse(doc.dump(), "c.json");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed->Assets.size(), 3u);
}

TEST(CatalogDocument, UpperCaseHexIsStoredInLowerCase) {
    Json doc = ValidCatalog();
    doc["packages"][0]["sha256"] = std::string(64, 'A');
    doc["packages"][0]["hash"] = std::string(32, 'F');
    auto parsed = CatalogDocument::Parse(doc.dump(), "c.json");
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed->Packages[0].Sha256, std::string(64, 'a'));
    EXPECT_EQ(parsed->Packages[0].Hash, std::string(32, 'f'));
}

// One way to break the valid catalog: edit changes a fresh copy, and message is the complete error
// text expected, not a part of it. The name is used to label a failing case.
struct BadCase {
    const char* name;
    std::function<void(Json&)> edit;
    const char* message;
};

TEST(CatalogDocument, ErrorsNameTheCatalogAndTheEntry) {
    // Some edits break several rules at once, so the messages also pin the order of the checks.
    // Renaming castle to base leaves the castle assets without a package, yet the duplicate name
    // is what must be reported. Removing base's name leaves castle's dependency unresolved, yet
    // the missing field comes first, and with no name to quote the prefix is just the index. The
    // crc32 case uses 4294967296, one more than 32 bits can hold.
    const std::vector<BadCase> cases = {
        {"missing sha256", [](Json& d) { d["packages"][1].erase("sha256"); },
         "catalog 'c.json': packages[1] 'castle': missing required field 'sha256'"},
        {"missing package name", [](Json& d) { d["packages"][0].erase("name"); },
         "catalog 'c.json': packages[0]: missing required field 'name'"},
        {"size not a number", [](Json& d) { d["packages"][0]["size"] = "10"; },
         "catalog 'c.json': packages[0] 'base': field 'size' must be a non-negative integer"},
        {"negative size", [](Json& d) { d["packages"][0]["size"] = -1; },
         "catalog 'c.json': packages[0] 'base': field 'size' must be a non-negative integer"},
        {"crc32 too large", [](Json& d) { d["packages"][0]["crc32"] = 4294967296ull; },
         "catalog 'c.json': packages[0] 'base': field 'crc32' is out of range"},
        {"short hash", [](Json& d) { d["packages"][0]["hash"] = "abc"; },
         "catalog 'c.json': packages[0] 'base': field 'hash' must be 32 hex digits"},
        {"duplicate package", [](Json& d) { d["packages"][1]["name"] = "base"; },
         "catalog 'c.json': packages[1] 'base': duplicate package name 'base'"},
        {"unknown dependency", [](Json& d) { d["packages"][1]["dependencies"] = {"ghost"}; },
         "catalog 'c.json': packages[1] 'castle': dependency 'ghost' names no package of this catalog"},
        {"asset of unknown package", [](Json& d) { d["assets"][1]["package"] = "ghost"; },
         "catalog 'c.json': assets[1] 'Castle': package 'ghost' names no package of this catalog"},
        {"asset missing path", [](Json& d) { d["assets"][0].erase("path"); },
         "catalog 'c.json': assets[0] 'CastleProperty': missing required field 'path'"},
        {"asset path escapes", [](Json& d) { d["assets"][0]["path"] = "../secret.txt"; },
         "catalog 'c.json': assets[0] 'CastleProperty': path '../secret.txt' leaves the package root"},
        {"asset path absolute", [](Json& d) { d["assets"][0]["path"] = "/etc/passwd"; },
         "catalog 'c.json': assets[0] 'CastleProperty': path '/etc/passwd' is absolute (paths are relative to the package root)"},
        {"duplicate key of a type", [](Json& d) { d["assets"][2]["type"] = "template"; },
         "catalog 'c.json': assets[2] 'Castle': key 'Castle' appears twice with type 'template'"},
        {"wrong format", [](Json& d) { d["format"] = "other"; },
         "catalog 'c.json': field 'format' must be \"tessel-catalog\", got \"other\""},
        {"newer version", [](Json& d) { d["version"] = 2; },
         "catalog 'c.json': version 2 is not supported (this reader knows version 1)"},
        {"missing assets", [](Json& d) { d.erase("assets"); }, "catalog 'c.json': missing required field 'assets'"},
        {"package name with a slash", [](Json& d) { d["packages"][1]["name"] = "up/castle"; },
         "catalog 'c.json': packages[1] 'up/castle': package name 'up/castle' must not contain '/' or '..'"},
        {"package name with dots", [](Json& d) { d["packages"][1]["name"] = ".."; },
         "catalog 'c.json': packages[1] '..': package name '..' must not contain '/' or '..'"},
    };
    for (const auto& c : cases) {
        // Built anew for each case so that one edit cannot leak into the next.
        Json doc = ValidCatalog();
        c.edit(doc);
        auto parsed = CatalogDocument::Parse(doc.dump(), "c.json");
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.Error(), c.message) << c.name;
    }
    auto notJson = CatalogDocument::Parse("{", "c.json");
    ASSERT_FALSE(notJson);
    // Looks for the start of the message and leaves the parser's own details open.
    EXPECT_NE(notJson.Error().find("catalog 'c.json': not valid JSON"), std::string::npos);
}

// Texts no edit of a valid tree can produce: a number beyond a double, nesting past the limit.
TEST(CatalogDocument, OutOfRangeNumbersAndDeepNestingAreErrorsNotExceptions) {
    // Edited as text because 1e400 exceeds what a double can hold. dump() writes no spaces, so the
    // nine characters "size":20 are found as they stand, and they belong to castle, hence
    // packages[1] in the message.
    std::string sized = ValidCatalog().dump();
    sized.replace(sized.find("\"size\":20"), 9, "\"size\":1e400");
    // The brackets are balanced, so the text is well-formed JSON and its depth of 20000, far over
    // the limit of 512, is what gets it refused.
    const std::string deep = "{\"format\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
    const std::pair<std::string, std::string> cases[] = {
        {sized, "catalog 'c.json': field 'packages[1].size': number 1e400 is out of range"},
        {deep, "catalog 'c.json': nested deeper than 512 levels"},
    };
    for (const auto& [text, message] : cases) {
        // An exception escaping from Parse would fail the test here; both texts must come back as
        // ordinary errors.
        auto parsed = CatalogDocument::Parse(text, "c.json");
        ASSERT_FALSE(parsed) << message;
        EXPECT_EQ(parsed.Error(), message);
    }
}

} // namespace
