/*
 * Checks how settings are assembled from a JSON file and from environment variables, which win
 * over the file. Loading returns either a settings object or an error text that names the file or
 * the setting at fault. Further tests cover which addresses must use https, which values are
 * hidden when settings are printed, and the process-wide current settings. Environment and current
 * settings are shared by the whole process, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/Settings.h"

namespace {

namespace fs = std::filesystem;
using settings::Settings;

// Sets environment variables for one test and restores them afterwards.
class SettingsTest : public ::testing::Test {
protected:
    // GoogleTest runs this after failed assertions too, so a test that stops early does not leak
    // its variables into the next one.
    void TearDown() override {
        for (const auto& [name, old] : saved) {
            // An absent old value means that the variable did not exist, so it is removed; setting
            // it to an empty string would instead clear a setting.
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // The folder stays empty in tests that write no file, and then there is nothing to delete.
        if (!folder.empty()) fs::remove_all(folder);
        // A test may have installed a local object, so the pointer is dropped before another test
        // can read through it.
        Settings::SetCurrent(nullptr);
    }
    void SetEnv(const std::string& _name, const std::string& _value) {
        // The old value is copied before setenv runs, because the pointer from getenv may stop
        // being valid once the variable changes.
        const char* old = std::getenv(_name.c_str());
        saved.emplace_back(_name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(_name.c_str(), _value.c_str(), 1);
    }
    fs::path WriteFile(const std::string& _text) {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Within a test the path stays the same, so a second call overwrites the first
        // file.
        folder = fs::temp_directory_path() / ("tessel-settings-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::path file = folder / "settings.json";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(file) << _text;
        return file;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    fs::path folder;
};

TEST_F(SettingsTest, FileValuesWithEnvironmentOverrides) {
    fs::path file = WriteFile(R"({
        "BaseUrl": "https://api.example.test",
        "BasePageUrl": "https://pages.example.test",
        "AnalyticsUrl": "https://stats.example.test",
        "ExtraCaCertificates": ["certs/ca.pem", "/etc/tessel/other.pem"],
        "AllowLocalContent": true,
        "RetryCount": 3,
        "CloudRegion": "north",
        "Unused": null
    })");
    SetEnv("TESSEL_BASEURL", "https://127.0.0.1:8443");
    SetEnv("TESSEL_ANALYTICSURL", "");                 // an empty variable clears the setting
    SetEnv("TESSEL_CONTENTBASEURL", "https://cdn.test");  // known key absent from the file
    SetEnv("TESSEL_CLOUDREGION", "south");             // any key the file names

    auto loaded = Settings::Load(file);
    ASSERT_TRUE(loaded) << loaded.Error();
    const Settings& s = loaded.Value();
    // Both sources name this key and the environment value wins, while BasePageUrl has no variable
    // and keeps the value from the file.
    EXPECT_EQ(s.Get("BaseUrl"), "https://127.0.0.1:8443");
    EXPECT_EQ(s.Get("BasePageUrl"), "https://pages.example.test");
    EXPECT_EQ(s.Get("ContentBaseUrl"), "https://cdn.test");
    // A cleared setting counts as absent, and reading it gives an empty string rather than an
    // error.
    EXPECT_FALSE(s.Has("AnalyticsUrl"));
    EXPECT_EQ(s.Get("AnalyticsUrl"), "");
    EXPECT_EQ(s.Get("CloudRegion"), "south");
    // Values are readable as text whatever their JSON type, so the number 3 becomes "3".
    EXPECT_EQ(s.Get("RetryCount"), "3");
    EXPECT_TRUE(s.GetBool("AllowLocalContent"));
    // A JSON null is treated as if the key were not there.
    EXPECT_FALSE(s.Has("Unused"));
    // Relative paths in the file are relative to the file's folder.
    EXPECT_EQ(s.GetList("ExtraCaCertificates"),
              (std::vector<std::string>{(folder / "certs/ca.pem").string(), "/etc/tessel/other.pem"}));
}

TEST_F(SettingsTest, ListSettingsFromTheEnvironmentAreColonSeparated) {
    SetEnv("TESSEL_EXTRACACERTIFICATES", "/a/ca.pem:/b/ca.pem");
    // Loading without a path leaves the environment as the source, so the list comes from the
    // variable and is split at the colon into two paths.
    auto loaded = Settings::Load();
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_EQ(loaded->GetList("ExtraCaCertificates"), (std::vector<std::string>{"/a/ca.pem", "/b/ca.pem"}));
    EXPECT_EQ(loaded->Get("BaseUrl"), "");  // nothing is built in
}

TEST_F(SettingsTest, BadFilesFailWithTheirName) {
    // A path that was given but does not exist is a failure, unlike loading with no path at all.
    EXPECT_FALSE(Settings::Load("/nonexistent/settings.json"));
    struct Case {
        const char* Json;
        const char* Part;
    };
    // The cases go from the outside in: text that is no JSON, JSON that is no object, a setting
    // with an object as its value, and a list holding a number.
    for (const Case& c : {Case{"{", "not valid JSON"}, Case{"[1]", "expected a JSON object"},
                          Case{R"({"BaseUrl": {"a": 1}})", "setting BaseUrl"},
                          Case{R"({"ExtraCaCertificates": [1]})", "expected a list of strings"}}) {
        SCOPED_TRACE(c.Json);
        // Parse takes the text and a display name separately, so my.json needs no file behind it;
        // the name is there to appear in the error.
        auto parsed = Settings::Parse(c.Json, "my.json");
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.Error().find("my.json"), std::string::npos) << parsed.Error();
        EXPECT_NE(parsed.Error().find(c.Part), std::string::npos) << parsed.Error();
    }
}

TEST_F(SettingsTest, AddressesCarryingTheTokenMustBeHttpsAtLoad) {
    // Each row is a complete settings file plus the key that the load must refuse. The rows differ
    // in scheme, in host and in AllowLocalContent: plain http passes for a checked address when
    // the host is loopback and the flag is set, and the flag may be the string "true".
    struct Case {
        const char* Json;
        const char* RefusedKey;  // nullptr: loads
    } cases[] = {
        {R"({"BaseUrl": "http://api.example.test"})", "BaseUrl"},
        {R"({"BaseUrl": "https://api.example.test", "AnalyticsUrl": "http://stats.example.test/api/behavior"})", "AnalyticsUrl"},
        {R"({"AnalyticsUrl": "HTTP://127.0.0.1:8080/api/behavior"})", "AnalyticsUrl"},  // loopback needs AllowLocalContent
        {R"({"BaseUrl": "http://api.example.test", "AllowLocalContent": true})", "BaseUrl"},  // only loopback
        {R"({"BaseUrl": "ftp://api.example.test"})", "BaseUrl"},
        {R"({"BaseUrl": "api.example.test"})", "BaseUrl"},
        {R"({"BaseUrl": "https://api.example.test", "AnalyticsUrl": "https://stats.example.test/api/behavior"})", nullptr},
        {R"({"BaseUrl": "http://127.0.0.1:8080", "AnalyticsUrl": "http://localhost:8080/api/behavior",)"
         R"( "AllowLocalContent": true})", nullptr},
        {R"({"BaseUrl": "http://[::1]:8080", "AllowLocalContent": "true"})", nullptr},
        {R"({"LeanCloudBaseUrl": "http://store.example.test"})", "LeanCloudBaseUrl"},  // carries the application key
        {R"({"BasePageUrl": "http://pages.example.test"})", nullptr},  // carries no token
        {R"({"FirebaseBaseUrl": "http://db.example.test/", "RestAPIGateway": "http://fn.example.test/dashboard/"})", nullptr},
        // The cloud services' addresses carry a credential or the token in their URL.
        {R"({"BaiduRecognizeUrl": "http://search.example.test/search?access_token="})", "BaiduRecognizeUrl"},
        {R"({"GoogleVisionUrl": "http://vision.example.test/v1/images:annotate"})", "GoogleVisionUrl"},
        {R"({"BaiduTokenUrl": "http://127.0.0.1:9000/oauth/2.0/token?client_secret=s-1", "AllowLocalContent": true})", nullptr},
        {R"({"CustomRecognizeBaseUrl": "http://classifier.example.test"})", nullptr},  // carries none
        {R"({})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        // Every row goes through a real file and Load, since the check happens there after the
        // environment has been merged in.
        auto loaded = Settings::Load(WriteFile(c.Json));
        if (c.RefusedKey == nullptr) {
            EXPECT_TRUE(loaded) << loaded.Error();
            continue;
        }
        ASSERT_FALSE(loaded);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // error begins with "setting", the key and a colon.
        EXPECT_EQ(loaded.Error().rfind(std::string("setting ") + c.RefusedKey + ": ", 0), 0u) << loaded.Error();
        EXPECT_NE(loaded.Error().find("not an https URL"), std::string::npos) << loaded.Error();
    }

    // A credential address is named by its origin only: its query may hold the secret.
    auto secret = Settings::Load(WriteFile(R"({"BaiduTokenUrl": "http://oauth.example.test/token?client_secret=s-1"})"));
    ASSERT_FALSE(secret);
    // The value after client_secret= must not occur anywhere in the message, although the setting
    // it came from is named.
    EXPECT_EQ(secret.Error().find("s-1"), std::string::npos) << secret.Error();

    // The environment is checked too: it overrides the file before the check.
    SetEnv("TESSEL_BASEURL", "http://api.example.test");
    auto overridden = Settings::Load(WriteFile(R"({"BaseUrl": "https://api.example.test"})"));
    ASSERT_FALSE(overridden);
    EXPECT_NE(overridden.Error().find("setting BaseUrl"), std::string::npos) << overridden.Error();
}

TEST_F(SettingsTest, DescribeHidesSecrets) {
    auto parsed = Settings::Parse(R"({
        "BaseUrl": "https://api.example.test",
        "VisionApiKey": "k-123",
        "DataStoreAccessKeySecret": "s-456",
        "ServicePassword": "p-789",
        "EmptyToken": ""
    })");
    ASSERT_TRUE(parsed) << parsed.Error();
    std::string text = parsed->Describe();
    // None of the three values may appear anywhere in the description, not just next to its own
    // key.
    for (const char* secret : {"k-123", "s-456", "p-789"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    // The key stays visible with a marker, so a reader can tell that a secret is configured
    // without seeing it.
    EXPECT_NE(text.find("VisionApiKey=<set>"), std::string::npos) << text;
    EXPECT_NE(text.find("BaseUrl=https://api.example.test"), std::string::npos) << text;
    // The space after the equals sign is part of the check: it shows that nothing, not even the
    // <set> marker, was printed for the empty value.
    EXPECT_NE(text.find("EmptyToken= "), std::string::npos) << text;  // unset secrets show as empty

    // The check works on the key name and not on the value. The lowercase "passport" has to match,
    // and the pair LeanCloudAppKey and LeanCloudAppId shows that a shared prefix does not decide
    // it.
    for (const char* key : {"passport", "SignInToken", "CloudCredentials", "AccessKey", "LeanCloudAppKey"}) EXPECT_TRUE(Settings::IsSecretKey(key)) << key;
    for (const char* key : {"BaseUrl", "ExtraCaCertificates", "AllowLocalContent", "LeanCloudAppId"}) EXPECT_FALSE(Settings::IsSecretKey(key)) << key;
}

TEST_F(SettingsTest, CurrentIsEmptyUntilInstalled) {
    // With nothing installed, Current still returns a usable object whose settings read as empty,
    // so callers need no null check.
    EXPECT_EQ(Settings::Current().Get("BaseUrl"), "");
    Settings installed;
    installed.Set("BaseUrl", "https://x.test");
    // The installed object is a local of this test, so it has to outlive the read below; TearDown
    // then resets the current settings to none.
    Settings::SetCurrent(&installed);
    EXPECT_EQ(Settings::Current().Get("BaseUrl"), "https://x.test");
}

} // namespace
