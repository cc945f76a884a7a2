/*
 * Converts between the JSON asset table of a package and a list of entries, and looks entries up
 * by key and type. Parsing checks the document header first, then each entry in order, and stops
 * at the first error with a message that gives its position. Paths go through the archive's
 * normalisation, so a parsed entry can be used directly to read from the package.
 */
#include "platform/catalog/PackageManifest.h"

#include <nlohmann/json.hpp>

#include <set>

#include "platform/catalog/PackageArchive.h"

namespace catalog {

engine::Result<PackageManifest> PackageManifest::Parse(std::string_view _json, std::string_view _sourceName) {
    using R = engine::Result<PackageManifest>;
    using Json = nlohmann::json;
    const std::string top = "package manifest '" + std::string(_sourceName) + "'";
    // The last argument turns exceptions off, so malformed text yields a discarded value that the
    // next line tests.
    Json doc = Json::parse(_json.begin(), _json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return R::Failure(top + ": not a JSON object");
    auto format = doc.find("format");
    if (format == doc.end() || *format != FormatName) return R::Failure(top + ": field 'format' must be \"tessel-package\"");
    auto version = doc.find("version");
    // The comparison is numeric: 1.0 is accepted, while the string "1" is not.
    if (version == doc.end() || *version != 1) return R::Failure(top + ": field 'version' must be 1");
    auto assets = doc.find("assets");
    if (assets == doc.end() || !assets->is_array()) return R::Failure(top + ": missing required field 'assets'");
    PackageManifest manifest;
    std::set<std::pair<std::string, std::string>> seen;
    for (size_t i = 0; i < assets->size(); ++i) {
        const Json& entry = (*assets)[i];
        std::string at = top + ": assets[" + std::to_string(i) + "]";
        if (!entry.is_object()) return R::Failure(at + ": must be an object");
        // Once the key is known it joins the position, so later errors read like assets[0] 'name'.
        if (auto key = entry.find("key"); key != entry.end() && key->is_string()) at += " '" + key->get<std::string>() + "'";
        Entry e;
        for (auto [field, target] : {std::pair{"key", &e.Key}, std::pair{"type", &e.Type}, std::pair{"path", &e.Path}}) {
            auto value = entry.find(field);
            // An empty string counts as missing.
            if (value == entry.end() || !value->is_string() || value->get<std::string>().empty())
                return R::Failure(at + ": missing required field '" + field + "'");
            *target = value->get<std::string>();
        }
        // Unknown types are skipped after the field check but before the path and duplicate
        // checks. Such an entry still needs all three fields, yet its path may be one that
        // NormalisePath refuses.
        if (!IsKnownAssetType(e.Type)) continue;
        auto path = PackageArchive::NormalisePath(e.Path);
        if (!path) return R::Failure(at + ": " + path.Error());
        e.Path = path.Value();
        // Uniqueness covers the pair, so one key may appear under two different types.
        if (!seen.emplace(e.Key, e.Type).second)
            return R::Failure(at + ": key '" + e.Key + "' appears twice with type '" + e.Type + "'");
        manifest.Assets.push_back(std::move(e));
    }
    return R::Success(std::move(manifest));
}

std::string PackageManifest::Write() const {
    // ordered_json keeps insertion order; the plain json type would sort the fields by name.
    nlohmann::ordered_json root;
    root["format"] = std::string(FormatName);
    root["version"] = 1;
    // Created explicitly so that an empty list is written as [], which Parse accepts, and not as
    // null, which it refuses.
    root["assets"] = nlohmann::ordered_json::array();
    for (const auto& e : Assets) root["assets"].push_back({{"key", e.Key}, {"type", e.Type}, {"path", e.Path}});
    return root.dump(2) + "\n";
}

// Exact, case-sensitive scan. The pointer refers into Assets and is invalid once that vector
// changes.
const PackageManifest::Entry* PackageManifest::Find(std::string_view _key, std::string_view _type) const {
    for (const auto& e : Assets)
        if (e.Key == _key && e.Type == _type) return &e;
    return nullptr;
}

} // namespace catalog
