/*
 * Holds settings by key, read from a JSON object, overridden by environment variables, and checked
 * so that addresses carrying credentials use https. Load runs the steps in a fixed order: parse,
 * resolve relative paths, apply the environment, validate, so the check sees the final values.
 * Each value is stored as a list of strings; a plain setting is a list of one, and Get joins
 * longer lists with colons. SetCurrent publishes one instance for Current to return.
 */
#include "platform/settings/Settings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/net/Url.h"

namespace settings {

namespace {

// These keys can come from the environment even when the file does not name them; Parse accepts
// other keys as well. The size must match the list: a larger one would leave empty names at the
// end.
constexpr std::array<std::string_view, 23> Known = {
    "BaseUrl",           "BasePageUrl",         "ContentBaseUrl",          "AnalyticsUrl",
    "ExtraCaCertificates", "AllowLocalContent",   "WebSocketUrl",
    // The optional REST data stores.
    "RestAPIGateway",    "FirebaseBaseUrl",     "LeanCloudBaseUrl",        "LeanCloudAppId",
    "LeanCloudAppKey",
    // The cloud picture recognizers.
    "BaiduTokenUrl",     "BaiduApiKey",         "BaiduSecretKey",          "BaiduRecognizeUrl",
    "CustomRecognizeBaseUrl", "CustomRecognizeTimeout",
    "GoogleVisionUrl",   "GoogleVisionApiKey",  "GoogleVisionProductSet",  "GoogleVisionTestImage",
    "GoogleVisionTimeout"};
// Addresses every request to which carries a credential, what it carries, and whether the URL
// itself may hold it (then only its origin is ever shown).
struct CredentialUrl {
    std::string_view Key;
    std::string_view Carries;
    bool InUrl;
};
constexpr std::array<CredentialUrl, 6> CredentialUrls = {{
    {"BaseUrl", "the sign-in token", false},
    {"AnalyticsUrl", "the sign-in token", false},
    {"LeanCloudBaseUrl", "the LeanCloud application key", false},
    {"BaiduTokenUrl", "the service credential", true},
    {"BaiduRecognizeUrl", "the service credential", true},
    {"GoogleVisionUrl", "the service credential", true},
}};
// Settings that are lists of file paths.
constexpr std::array<std::string_view, 1> PathLists = {"ExtraCaCertificates"};
// Parts of a key's name that mark it as a credential.
constexpr std::array<std::string_view, 8> SecretParts = {"secret",    "password",  "token",      "credential",
                                                         "apikey",    "accesskey", "privatekey", "passport"};

std::atomic<const Settings*> current{nullptr};

std::string Lower(std::string_view _text) {
    std::string out(_text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
    return out;
}

// "BaseUrl" becomes "TESSEL_BASEURL": no separator is put between words, and keys that differ only
// in case share one variable.
std::string EnvironmentName(std::string_view _key) {
    std::string name = "TESSEL_";
    for (unsigned char c : _key) name += static_cast<char>(std::toupper(c));
    return name;
}

bool IsPathList(std::string_view _key) { return std::find(PathLists.begin(), PathLists.end(), _key) != PathLists.end(); }

std::string Join(const std::vector<std::string>& _values) {
    std::string text;
    for (const std::string& value : _values) {
        if (!text.empty()) text += ':';
        text += value;
    }
    return text;
}

// Empty pieces are dropped, so "a::b" gives "a" and "b". An item that itself contains a colon
// cannot be written in this form.
std::vector<std::string> Split(std::string_view _text) {
    std::vector<std::string> parts;
    while (!_text.empty()) {
        size_t colon = _text.find(':');
        std::string_view part = _text.substr(0, colon);
        if (!part.empty()) parts.emplace_back(part);
        // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would never end.
        if (colon == std::string_view::npos) break;
        _text.remove_prefix(colon + 1);
    }
    return parts;
}

std::string ScalarText(const nlohmann::json& _value) {
    // Strings are taken out directly because dump() would add quotes and escapes.
    if (_value.is_string()) return _value.get<std::string>();
    if (_value.is_boolean()) return _value.get<bool>() ? "true" : "false";
    return _value.dump();  // a number as written
}

} // namespace

engine::Result<Settings> Settings::Load(const std::filesystem::path& _file) {
    Settings loaded;
    // With an empty path the settings come from the environment alone.
    if (!_file.empty()) {
        std::ifstream in(_file, std::ios::binary);
        if (!in) return engine::Result<Settings>::Failure("cannot read the settings file " + _file.string());
        std::ostringstream text;
        text << in.rdbuf();
        auto parsed = Parse(text.str(), _file.string());
        if (!parsed) return parsed;
        loaded = std::move(parsed).Value();
        std::filesystem::path folder = _file.parent_path();
        // Paths in the file are relative to its folder: "../ca.pem" in "conf/app.json" becomes
        // "ca.pem". This runs before ApplyEnvironment, so paths from the environment stay as
        // given.
        for (auto& [key, list] : loaded.values) {
            if (!IsPathList(key)) continue;
            for (std::string& path : list)
                if (std::filesystem::path(path).is_relative()) path = (folder / path).lexically_normal().string();
        }
    }
    loaded.ApplyEnvironment();
    if (auto valid = loaded.Validate(); !valid) return engine::Result<Settings>::Failure(valid.Error());
    return engine::Result<Settings>::Success(std::move(loaded));
}

engine::Result<void> Settings::Validate() const {
    for (const auto& [key, carries, inUrl] : CredentialUrls) {
        const std::string url = Get(key);
        // An unset address is not an error.
        if (url.empty()) continue;
        auto origin = http::OriginOf(url);
        if (origin && origin->IsHttps()) continue;
        if (origin && http::IsLoopbackHost(origin->Host) && GetBool("AllowLocalContent", false)) continue;
        const std::string shown = !inUrl ? url : origin ? origin->Scheme + "://" + origin->Host : "...";
        return engine::Result<void>::Failure(
            "setting " + std::string(key) + ": \"" + shown + "\" is not an https URL; " + std::string(carries) +
            " must not travel in clear" + (origin ? " (plain http only to a loopback host with AllowLocalContent)" : ""));
    }
    return engine::Result<void>::Success();
}

engine::Result<Settings> Settings::Parse(std::string_view _json, std::string_view _source) {
    using R = engine::Result<Settings>;
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception, so it can be returned as a Failure.
    nlohmann::json document = nlohmann::json::parse(_json, nullptr, false);
    if (document.is_discarded()) return R::Failure(std::string(_source) + ": not valid JSON");
    if (!document.is_object()) return R::Failure(std::string(_source) + ": expected a JSON object with one key per setting");
    Settings parsed;
    for (const auto& [key, value] : document.items()) {
        // A null counts as not given, so Has stays false for the key unless the environment sets
        // it.
        if (value.is_null()) continue;
        if (value.is_array()) {
            std::vector<std::string> list;
            for (const auto& item : value) {
                if (!item.is_string())
                    return R::Failure(std::string(_source) + ": setting " + key + ": expected a list of strings");
                list.push_back(item.get<std::string>());
            }
            // SetList also marks the key as a list, which later makes ApplyEnvironment split its
            // override at colons.
            parsed.SetList(key, std::move(list));
        } else if (value.is_object()) {
            return R::Failure(std::string(_source) + ": setting " + key +
                              ": expected a string, a number, a boolean or a list of strings");
        } else {
            parsed.Set(key, ScalarText(value));
        }
    }
    return R::Success(std::move(parsed));
}

void Settings::ApplyEnvironment() {
    // Keys from the file join the known ones, so they can be overridden too. The names are copied
    // because the loop below inserts into and erases from values.
    std::vector<std::string> keys(Known.begin(), Known.end());
    for (const auto& [key, list] : values)
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    for (const std::string& key : keys) {
        const char* value = std::getenv(EnvironmentName(key).c_str());
        if (value == nullptr) continue;
        // A variable that is set but empty removes the setting, while an unset variable leaves it
        // alone.
        if (*value == '\0') {
            values.erase(key);
        } else if (IsList(key)) {
            // For "a:b" a list key gets two items; other keys keep the whole text, so the colons
            // in a URL survive.
            values[key] = Split(value);
        } else {
            values[key] = {value};
        }
    }
}

std::vector<std::string> Settings::KnownKeys() { return {Known.begin(), Known.end()}; }

// A missing key and an empty value both give an empty string; Has tells them apart.
std::string Settings::Get(std::string_view _key) const {
    auto it = values.find(_key);
    return it == values.end() ? std::string() : Join(it->second);
}

std::vector<std::string> Settings::GetList(std::string_view _key) const {
    auto it = values.find(_key);
    return it == values.end() ? std::vector<std::string>() : it->second;
}

// Case is ignored, so "YES" is true; a missing or unrecognized value such as "on" gives _default.
bool Settings::GetBool(std::string_view _key, bool _default) const {
    std::string value = Lower(Get(_key));
    if (value == "true" || value == "1" || value == "yes") return true;
    if (value == "false" || value == "0" || value == "no") return false;
    return _default;
}

bool Settings::Has(std::string_view _key) const { return values.find(_key) != values.end(); }

void Settings::Set(std::string _key, std::string _value) { values[std::move(_key)] = {std::move(_value)}; }

void Settings::SetList(std::string _key, std::vector<std::string> _values) {
    // The mark is written first because the next line moves _key away.
    listKeys[_key] = true;
    values[std::move(_key)] = std::move(_values);
}

// A path list counts as a list even before it has a value, so one that comes only from the
// environment is still split.
bool Settings::IsList(std::string_view _key) const { return IsPathList(_key) || listKeys.find(_key) != listKeys.end(); }

std::string Settings::Describe() const {
    std::string text;
    for (const auto& [key, list] : values) {
        if (!text.empty()) text += ' ';
        text += key;
        text += '=';
        // A secret shows only whether it is set: "<set>" for a value, nothing for an empty one.
        if (IsSecretKey(key))
            text += list.empty() || (list.size() == 1 && list[0].empty()) ? "" : "<set>";
        else
            text += Join(list);
    }
    return text;
}

// The ending test catches names such as "LeanCloudAppKey" that no listed part matches;
// "BaiduTokenUrl" matches through "token".
bool Settings::IsSecretKey(std::string_view _key) {
    std::string key = Lower(_key);
    if (key.size() >= 3 && key.compare(key.size() - 3, 3, "key") == 0) return true;
    return std::any_of(SecretParts.begin(), SecretParts.end(),
                       [&](std::string_view _part) { return key.find(_part) != std::string::npos; });
}

const Settings& Settings::Current() {
    // Gives callers a valid reference before SetCurrent has run or after it was given null.
    static const Settings empty;
    const Settings* installed = current.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : empty;
}

// Only the pointer is kept, so the instance must outlive its use through Current. The release
// store pairs with the acquire load there, so a reader on another thread sees the settings written
// before this call.
void Settings::SetCurrent(const Settings* _settings) { current.store(_settings, std::memory_order_release); }

} // namespace settings
