/*
 * Reads, checks and writes the JSON catalog of packages and the assets in them. Parse checks
 * fields as it reads them, then hands the finished document to CheckDocument for the rules that
 * span entries. Validate applies those rules to a document already in memory. Inside, a problem is
 * thrown as ParseError and both methods turn it into a failed Result, so the first problem found
 * is the one reported. Write checks nothing, so a document built in code should pass Validate
 * first.
 */
#include "platform/catalog/CatalogDocument.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_set>

#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/json/detail/Document.h"

namespace catalog {

namespace {

using Json = nlohmann::json;

// Thrown inside the parser only; Parse turns it into a Result.
struct ParseError {
    // The complete message, with the place already in front.
    std::string text;
};

[[noreturn]] void Fail(const std::string& _where, const std::string& _what) {
    throw ParseError{_where.empty() ? _what : _where + ": " + _what};
}

// An explicit null counts as missing. The returned reference points into _object and is good only
// as long as that value lives.
const Json& Required(const Json& _object, const char* _key, const std::string& _where) {
    auto found = _object.find(_key);
    if (found == _object.end() || found->is_null()) Fail(_where, std::string("missing required field '") + _key + "'");
    return *found;
}

// Empty strings are refused as well, so the tests for empty names in CheckDocument matter for
// documents that come through Validate.
std::string RequiredString(const Json& _object, const char* _key, const std::string& _where) {
    const Json& value = Required(_object, _key, _where);
    if (!value.is_string()) Fail(_where, std::string("field '") + _key + "' must be a string");
    std::string text = value.get<std::string>();
    if (text.empty()) Fail(_where, std::string("field '") + _key + "' must not be empty");
    return text;
}

// The bound is checked on the full 64-bit value, before the caller narrows it: a crc32 of
// 4294967296 is refused, where a cast alone would make it 0.
std::uint64_t RequiredUnsigned(const Json& _object, const char* _key, std::uint64_t _max, const std::string& _where) {
    const Json& value = Required(_object, _key, _where);
    // The JSON library stores integers as signed or unsigned, so a signed value is accepted if it
    // is not below zero. A number written as 1.0 is a float and is refused.
    if (!value.is_number_integer() || (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0))
        Fail(_where, std::string("field '") + _key + "' must be a non-negative integer");
    std::uint64_t number = value.get<std::uint64_t>();
    if (number > _max) Fail(_where, std::string("field '") + _key + "' is out of range");
    return number;
}

// Names an entry for messages, for instance packages[2] 'core', counting from 0. It runs before
// the entry is known to be an object, so it falls back to the index alone.
std::string Label(const char* _list, size_t _index, const Json& _entry, const char* _nameKey) {
    std::string label = std::string(_list) + "[" + std::to_string(_index) + "]";
    if (_entry.is_object()) {
        auto name = _entry.find(_nameKey);
        if (name != _entry.end() && name->is_string()) label += " '" + name->get<std::string>() + "'";
    }
    return label;
}

// The checks both Parse and Validate apply to a document's cross references.
void CheckDocument(const CatalogDocument& _doc, const std::string& _prefix) {
    // _prefix already ends with a colon and a space, so entries are joined to it directly.
    auto where = [&](const std::string& _entry) { return _prefix + _entry; };
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < _doc.Packages.size(); ++i) {
        const auto& p = _doc.Packages[i];
        std::string at = where("packages[" + std::to_string(i) + "] '" + p.Name + "'");
        if (p.Name.empty()) Fail(where("packages[" + std::to_string(i) + "]"), "missing required field 'name'");
        if (p.Url.empty()) Fail(at, "missing required field 'url'");
        // A package name is an identity; one that reads as a path is refused.
        if (p.Name.find('/') != std::string::npos || p.Name.find("..") != std::string::npos)
            Fail(at, "package name '" + p.Name + "' must not contain '/' or '..'");
        if (!IsHexDigits(p.Sha256, 64)) Fail(at, "field 'sha256' must be 64 hex digits");
        if (!IsHexDigits(p.Hash, 32)) Fail(at, "field 'hash' must be 32 hex digits");
        // Dependencies, assets and FindPackage refer to packages by name alone, so a name may
        // occur once.
        if (!names.insert(p.Name).second) Fail(at, "duplicate package name '" + p.Name + "'");
    }
    // Needs a second pass, because a package may depend on one listed after it and names must be
    // complete first.
    for (size_t i = 0; i < _doc.Packages.size(); ++i) {
        const auto& p = _doc.Packages[i];
        std::string at = where("packages[" + std::to_string(i) + "] '" + p.Name + "'");
        for (const auto& dependency : p.Dependencies) {
            if (!names.count(dependency)) Fail(at, "dependency '" + dependency + "' names no package of this catalog");
            if (dependency == p.Name) Fail(at, "depends on itself");
        }
    }
    // Uniqueness is by key and type together: 'hero' may be both a texture and a mesh, but not two
    // textures. FindAsset looks entries up by the same pair.
    std::set<std::pair<std::string, std::string>> keys;
    for (size_t i = 0; i < _doc.Assets.size(); ++i) {
        const auto& a = _doc.Assets[i];
        std::string at = where("assets[" + std::to_string(i) + "] '" + a.Key + "'");
        if (a.Key.empty()) Fail(where("assets[" + std::to_string(i) + "]"), "missing required field 'key'");
        if (a.Type.empty()) Fail(at, "missing required field 'type'");
        if (a.Package.empty()) Fail(at, "missing required field 'package'");
        if (a.Path.empty()) Fail(at, "missing required field 'path'");
        if (!names.count(a.Package)) Fail(at, "package '" + a.Package + "' names no package of this catalog");
        // Only tests that the path can be normalised. The document is const here; Parse has stored
        // the normalised form beforehand.
        auto path = PackageArchive::NormalisePath(a.Path);
        if (!path) Fail(at, path.Error());
        if (!keys.emplace(a.Key, a.Type).second) Fail(at, "key '" + a.Key + "' appears twice with type '" + a.Type + "'");
    }
}

} // namespace

// A fixed list, separate from the loader table in AssetTypes. Registering a loader does not add
// its type here, and Parse drops assets whose type is not listed.
const std::vector<std::string>& KnownAssetTypes() {
    static const std::vector<std::string> types = {"text", "template", "texture", "spriteAtlas",
                                                   "referenceImageLibrary", "mesh", "audio"};
    return types;
}

bool IsKnownAssetType(std::string_view _type) {
    const auto& types = KnownAssetTypes();
    return std::find(types.begin(), types.end(), _type) != types.end();
}

engine::Result<CatalogDocument> CatalogDocument::Parse(std::string_view _json, std::string_view _sourceName) {
    using R = engine::Result<CatalogDocument>;
    const std::string prefix = "catalog '" + std::string(_sourceName) + "': ";
    Json root;
    // An error is returned for text that cannot be read; otherwise root is filled. Nesting depth
    // and number range get their own messages, and the rest is reported as invalid JSON.
    if (const auto error = json::detail::ParseDocument(_json, root)) {
        switch (error->What) {
        case json::detail::DocumentError::Kind::TooDeep: return R::Failure(prefix + json::detail::TooDeepText());
        case json::detail::DocumentError::Kind::NumberOutOfRange:
            return R::Failure(prefix + error->Where() + ": number " + error->Text + " is out of range");
        default: return R::Failure(prefix + "not valid JSON: " + error->Text);
        }
    }
    try {
        // Has no trailing colon because Fail adds one, while prefix carries it for the entry
        // labels appended to it.
        const std::string top = "catalog '" + std::string(_sourceName) + "'";
        if (!root.is_object()) Fail(top, "the document must be a JSON object");
        CatalogDocument doc;
        doc.Format = RequiredString(root, "format", top);
        if (doc.Format != FormatName) Fail(top, "field 'format' must be \"tessel-catalog\", got \"" + doc.Format + "\"");
        // The limit makes the cast to int lossless.
        doc.Version = static_cast<int>(RequiredUnsigned(root, "version", std::numeric_limits<int>::max(), top));
        // The version has to match exactly; lower numbers are refused like higher ones.
        if (doc.Version != CurrentVersion)
            Fail(top, "version " + std::to_string(doc.Version) + " is not supported (this reader knows version 1)");
        // Optional: an absent or null platform leaves the member at its default, but another type
        // is an error.
        if (auto platform = root.find("platform"); platform != root.end() && !platform->is_null()) {
            if (!platform->is_string()) Fail(top, "field 'platform' must be a string");
            doc.Platform = platform->get<std::string>();
        }
        const Json& packages = Required(root, "packages", top);
        if (!packages.is_array()) Fail(top, "field 'packages' must be an array");
        for (size_t i = 0; i < packages.size(); ++i) {
            const Json& entry = packages[i];
            std::string at = prefix + Label("packages", i, entry, "name");
            if (!entry.is_object()) Fail(at, "must be an object");
            PackageEntry p;
            p.Name = RequiredString(entry, "name", at);
            p.Url = RequiredString(entry, "url", at);
            p.Size = RequiredUnsigned(entry, "size", std::numeric_limits<std::uint64_t>::max(), at);
            p.Crc32 = static_cast<std::uint32_t>(RequiredUnsigned(entry, "crc32", 0xFFFFFFFFull, at));
            p.Sha256 = RequiredString(entry, "sha256", at);
            // A package name is an identity; one that reads as a path is refused.
        if (p.Name.find('/') != std::string::npos || p.Name.find("..") != std::string::npos)
            Fail(at, "package name '" + p.Name + "' must not contain '/' or '..'");
        if (!IsHexDigits(p.Sha256, 64)) Fail(at, "field 'sha256' must be 64 hex digits");
            // Lower case gives digests one spelling, so they can be compared as text whichever
            // case the file used.
            p.Sha256 = ToLowerHex(p.Sha256);
            p.Hash = RequiredString(entry, "hash", at);
            if (!IsHexDigits(p.Hash, 32)) Fail(at, "field 'hash' must be 32 hex digits");
            p.Hash = ToLowerHex(p.Hash);
            // An absent or null list means no dependencies. Whether the names exist is left to
            // CheckDocument, since later packages have not been read yet.
            if (auto deps = entry.find("dependencies"); deps != entry.end() && !deps->is_null()) {
                if (!deps->is_array()) Fail(at, "field 'dependencies' must be an array of package names");
                for (const Json& d : *deps) {
                    if (!d.is_string() || d.get<std::string>().empty())
                        Fail(at, "field 'dependencies' must be an array of package names");
                    p.Dependencies.push_back(d.get<std::string>());
                }
            }
            doc.Packages.push_back(std::move(p));
        }
        const Json& assets = Required(root, "assets", top);
        if (!assets.is_array()) Fail(top, "field 'assets' must be an array");
        for (size_t i = 0; i < assets.size(); ++i) {
            const Json& entry = assets[i];
            std::string at = prefix + Label("assets", i, entry, "key");
            if (!entry.is_object()) Fail(at, "must be an object");
            AssetEntry a;
            a.Key = RequiredString(entry, "key", at);
            a.Type = RequiredString(entry, "type", at);
            a.Package = RequiredString(entry, "package", at);
            a.Path = RequiredString(entry, "path", at);
            // The skip comes after the four fields are read, so an entry of an unknown type must
            // still have them as non-empty strings. Its path and package reference are not
            // checked.
            if (!IsKnownAssetType(a.Type)) continue; // a newer writer's type
            auto path = PackageArchive::NormalisePath(a.Path);
            if (!path) Fail(at, path.Error());
            // Stores the normalised path, so the document may differ from the text it was read
            // from.
            a.Path = path.Value();
            doc.Assets.push_back(std::move(a));
        }
        // Has to wait until both lists are complete, as it resolves names across them.
        CheckDocument(doc, prefix);
        return R::Success(std::move(doc));
    } catch (const ParseError& e) {
        return R::Failure(e.text);
    } catch (const Json::exception& e) {
        // Exceptions from the JSON library itself also become a failed Result and get the
        // catalog's name in front.
        return R::Failure(prefix + e.what());
    }
}

// Stricter than Parse about types: an unknown one is an error here, because reading the written
// catalog back would silently drop that asset.
engine::Result<void> CatalogDocument::Validate(std::string_view _sourceName) const {
    const std::string prefix = "catalog '" + std::string(_sourceName) + "': ";
    try {
        if (Format != FormatName) Fail(prefix + "field 'format'", "must be \"tessel-catalog\"");
        if (Version != CurrentVersion) Fail(prefix + "field 'version'", "must be 1");
        for (size_t i = 0; i < Assets.size(); ++i)
            if (!IsKnownAssetType(Assets[i].Type))
                Fail(prefix + "assets[" + std::to_string(i) + "] '" + Assets[i].Key + "'",
                     "unknown asset type '" + Assets[i].Type + "'");
        CheckDocument(*this, prefix);
    } catch (const ParseError& e) {
        return engine::Result<void>::Failure(e.text);
    }
    return engine::Result<void>::Success();
}

std::string CatalogDocument::Write() const {
    // The ordered variant keeps fields in the order they are set below; the plain json type would
    // sort them by name.
    nlohmann::ordered_json root;
    root["format"] = Format;
    root["version"] = Version;
    // An empty platform is left out, which Parse accepts.
    if (!Platform.empty()) root["platform"] = Platform;
    root["packages"] = nlohmann::ordered_json::array();
    for (const auto& p : Packages) {
        nlohmann::ordered_json entry;
        entry["name"] = p.Name;
        entry["url"] = p.Url;
        entry["size"] = p.Size;
        entry["crc32"] = p.Crc32;
        // Validate accepts upper-case digits, so digests are lowered here to match what Parse
        // produces.
        entry["sha256"] = ToLowerHex(p.Sha256);
        entry["hash"] = ToLowerHex(p.Hash);
        entry["dependencies"] = p.Dependencies;
        root["packages"].push_back(std::move(entry));
    }
    root["assets"] = nlohmann::ordered_json::array();
    for (const auto& a : Assets) {
        nlohmann::ordered_json entry;
        entry["key"] = a.Key;
        entry["type"] = a.Type;
        entry["package"] = a.Package;
        entry["path"] = a.Path;
        root["assets"].push_back(std::move(entry));
    }
    // Indents by two spaces. The dump throws if a string is not valid UTF-8, and that exception
    // reaches the caller.
    return root.dump(2) + "\n";
}

// Returns a pointer into Packages, valid until that vector changes or the document goes away, or
// null when no name matches.
const PackageEntry* CatalogDocument::FindPackage(std::string_view _name) const {
    for (const auto& p : Packages)
        if (p.Name == _name) return &p;
    return nullptr;
}

// Both key and type must match, since a key alone can belong to several assets. The pointer has
// the same limits as FindPackage's.
const AssetEntry* CatalogDocument::FindAsset(std::string_view _key, std::string_view _type) const {
    for (const auto& a : Assets)
        if (a.Key == _key && a.Type == _type) return &a;
    return nullptr;
}

} // namespace catalog
