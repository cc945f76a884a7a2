#pragma once
// settings::Settings: the program's build settings — a JSON file with one key per setting
// (BaseUrl, BasePageUrl, ContentBaseUrl, AnalyticsUrl, ExtraCaCertificates as a list of
// PEM file paths, AllowLocalContent, the data stores' RestAPIGateway, FirebaseBaseUrl,
// LeanCloudBaseUrl, LeanCloudAppId, LeanCloudAppKey), each overridable by the environment variable TESSEL_ + the key in upper
// case (TESSEL_BASEURL). Nothing is built into the code: a missing setting reads empty.
// Keys marked secret (credentials, tokens) never appear in Describe() or in log lines.
// Programs install one with SetCurrent; reads are main-thread or after installation only.
// List settings (ExtraCaCertificates, and any key the file gives as an array) read from the
// environment as ':'-separated paths; relative paths in the file are relative to the file's
// folder, relative paths in the environment to the working directory.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace settings {

class Settings {
public:
    Settings() = default;
    // Reads the file (when given), applies environment overrides for every known key and
    // for every key the file names, then Validate()s the outcome.
    static engine::Result<Settings> Load(const std::filesystem::path& _file = {});
    // The addresses that carry a credential (BaseUrl and AnalyticsUrl the sign-in token,
    // LeanCloudBaseUrl the application key) must be https URLs when set; a loopback http URL passes only with AllowLocalContent true (tests, local
    // servers). The error names the key.
    engine::Result<void> Validate() const;
    // The JSON object alone (no environment). Values: strings, numbers, booleans ("true",
    // "false"), lists of strings; null leaves the key unset.
    static engine::Result<Settings> Parse(std::string_view _json, std::string_view _source = "settings");
    // Applies TESSEL_<KEY> for every known key and every key already set; an empty variable
    // clears the setting.
    void ApplyEnvironment();
    static std::vector<std::string> KnownKeys();

    std::string Get(std::string_view _key) const;                  // "" when unset; lists ':'-joined
    std::vector<std::string> GetList(std::string_view _key) const; // env override: ':'-separated paths
    bool GetBool(std::string_view _key, bool _default = false) const;
    bool Has(std::string_view _key) const;
    void Set(std::string _key, std::string _value);
    void SetList(std::string _key, std::vector<std::string> _values);

    // "BaseUrl=https://... AnalyticsUrl=..." with secret values shown as "<set>".
    std::string Describe() const;
    static bool IsSecretKey(std::string_view _key);

    static const Settings& Current();  // an empty Settings when none is installed
    static void SetCurrent(const Settings* _settings);

private:
    bool IsList(std::string_view _key) const;

    std::map<std::string, std::vector<std::string>, std::less<>> values;
    std::map<std::string, bool, std::less<>> listKeys;  // keys the file gave as arrays
};

} // namespace settings
