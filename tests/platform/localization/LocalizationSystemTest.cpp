/*
 * Feeds locale lists and string tables to the localization system through catalogs written to
 * disk, then checks which strings and locales it offers. A test first registers its texts with
 * AddTexts and then calls Initialize, which steps the engine until the system reports that it is
 * done. The asset 'Locales' names a table asset for each locale, so a fault can sit in the list or
 * in a table, and the parameterised cases cover both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/localization/LocalizationSystem.h"

namespace {

using tessel_test::BuildPackage;
using tessel_test::WriteCatalog;

// The first and last locale share a name but differ in code and table, which is what tells a last
// match from a first one.
const std::string kTwoLocales = R"j({"format": "tessel-locales", "version": 1, "locales": [
  {"name": "English (en)", "code": "en", "table": "Strings-en"},
  {"name": "Pirate (en)", "code": "en-pirate", "table": "Strings-pirate"},
  {"name": "English (en)", "code": "en-gb", "table": "Strings-gb"}]})j";

// Makes a table with the single key Common.Back. _back goes in as it is, so it must not need JSON
// escapes.
std::string Table(const std::string& _back) {
    return std::string(R"j({"format": "tessel-strings", "version": 1, "strings": {"Common.Back": ")j") + _back + "\"}}";
}

class LocalizationSystemTest : public tessel_test::CatalogTest {
protected:
    // Registers a catalog holding the given text assets (key -> document).
    void AddTexts(const std::vector<std::pair<std::string, std::string>>& _texts) {
        // Each pair gives a file in the package and an asset pointing to it: the key Locales
        // becomes Locales.json in the package "texts".
        std::vector<catalog::PackageFile> files;
        catalog::CatalogDocument document;
        for (const auto& [key, text] : _texts) {
            files.push_back(catalog::PackageFile::FromText(key + ".json", text));
            document.Assets.push_back({key, "text", "texts", key + ".json"});
        }
        document.Packages = {BuildPackage(dir / "texts", "texts", std::move(files))};
        auto added = system.AddLocalCatalog(WriteCatalog(dir / "texts" / "catalog.json", document));
        // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(added) << added.Error();
    }
    void Initialize() {
        bool done = false;
        texts.WhenInitialized([&] { done = true; });
        ASSERT_TRUE(StepUntil([&] { return done; }));
        EXPECT_TRUE(texts.IsInitialized());
    }

    // Bound when the fixture is constructed; the engine belongs to a base class and so exists
    // before this reference.
    localization::LocalizationSystem& texts = engine.GetSubsystem<localization::LocalizationSystem>();
};

TEST_F(LocalizationSystemTest, SelectionByNameTakesTheLastMatchAndRaisesOnlyWhenOneMatched) {
    AddTexts({{"Locales", kTwoLocales}, {"Strings-en", Table("Back")}, {"Strings-pirate", Table("Retreat")},
              {"Strings-gb", Table("Go back")}});
    Initialize();
    ASSERT_EQ(texts.GetAvailableLocales().size(), 3u);
    EXPECT_EQ(texts.GetString("Common.Back"), "Back");  // the first locale until one is chosen
    std::vector<std::string> raised;
    texts.SelectedLocaleChanged.Add([&](const localization::Locale& _locale) { raised.push_back(_locale.Code); });

    EXPECT_TRUE(texts.SelectLocale("Pirate (en)"));
    // The name fits indexes 0 and 2. The last one wins, so the text comes from Strings-gb and the
    // event carries en-gb.
    EXPECT_TRUE(texts.SelectLocale("English (en)"));
    EXPECT_EQ(texts.GetString("Common.Back"), "Go back");
    // Names are compared with their case. The failed call adds nothing to raised, which therefore
    // holds two codes after three calls.
    EXPECT_FALSE(texts.SelectLocale("english (en)"));
    EXPECT_EQ(raised, (std::vector<std::string>{"en-pirate", "en-gb"}));
    EXPECT_EQ(texts.GetString("Missing.Key"), std::nullopt);
    // Three locales have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(texts.SetSelectedLocale(3), engine::PreconditionError);
}

// One faulty set of texts with what must remain of it: the number of locales still listed and the
// exact error logged.
struct BrokenCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> texts;  // empty: no "Locales" at all
    size_t locales;
    const char* logged;
};

const std::string kOneLocale = R"j({"format": "tessel-locales", "version": 1, "locales": [
  {"name": "English (en)", "code": "en", "table": "Strings-en"}]})j";

// The first four cases fail in the list itself and leave no locale. The last two have a good list
// and a missing or broken table, so their one locale stays listed although it has no strings.
const BrokenCase kBrokenCases[] = {
    {"NoLocaleList", {}, 0, "localization: no registered catalog has the key 'Locales' of type 'text'"},
    {"NotJson", {{"Locales", "{"}}, 0, "localization: Locales: not valid JSON"},
    {"WrongFormat", {{"Locales", R"j({"format": "tessel-strings", "version": 1, "locales": []})j"}}, 0,
     "localization: Locales: format must be \"tessel-locales\""},
    {"LocaleWithoutTable",
     {{"Locales", R"j({"format": "tessel-locales", "version": 1, "locales": [{"name": "English (en)", "code": "en"}]})j"}}, 0,
     "localization: Locales: locales[0]: table must be a non-empty text"},
    {"MissingTable", {{"Locales", kOneLocale}}, 1,
     "localization: the table of 'English (en)': no registered catalog has the key 'Strings-en' of type 'text'"},
    {"BrokenTable",
     {{"Locales", kOneLocale}, {"Strings-en", R"j({"format": "tessel-strings", "version": 1, "strings": {"Common.Back": 3}})j"}}, 1,
     "localization: the table of 'English (en)': Strings-en: strings['Common.Back'] is not a text"},
};

class BrokenDocumentsTest : public LocalizationSystemTest, public ::testing::WithParamInterface<BrokenCase> {};

// Whatever goes wrong, the initialisation completes (waiting switches go on) and says why.
TEST_P(BrokenDocumentsTest, StillCompleteTheInitialisation) {
    // With no texts no catalog is registered at all, which is the NoLocaleList case.
    if (!GetParam().texts.empty()) AddTexts(GetParam().texts);
    Initialize();
    EXPECT_EQ(texts.GetAvailableLocales().size(), GetParam().locales);
    EXPECT_EQ(texts.GetString("Common.Back"), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, GetParam().logged));
}

// what becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Localization, BrokenDocumentsTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& _info) { return std::string(_info.param.what); });

} // namespace
