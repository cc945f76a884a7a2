#pragma once
// catalog::CatalogDocument: the content catalog file (format fixed in DESIGN.md "Asset
// catalog system" and docs/catalog.md) as plain data, with its parser and writer.
//
// Parse applies the format's rules: `format` must be "tessel-catalog" and `version` 1;
// unknown keys are ignored and assets of unknown types are dropped (newer writers); a
// missing or mistyped required field, a duplicate package name, a dependency or asset that
// names an unknown package, a duplicate key of one type, or a path that leaves the package
// root fails, and the message names the catalog and the entry, e.g.
//   catalog 'remote.json': packages[1] 'castle': missing required field 'sha256'
// Hex digits are stored in lower case and asset paths in normalised form.
//
// Write produces the canonical text (fixed key order, two-space indent, trailing newline),
// so writing the same document twice gives the same bytes. Pure data; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace catalog {

struct PackageEntry {
    std::string Name;
    std::string Url;            // relative to the catalog's own URL, or absolute
    std::uint64_t Size = 0;     // bytes of the package file
    std::uint32_t Crc32 = 0;
    std::string Sha256;         // 64 hex digits
    std::string Hash;           // 32 hex digits: the package's version
    std::vector<std::string> Dependencies; // package names in this catalog

    bool operator==(const PackageEntry&) const = default;
};

struct AssetEntry {
    std::string Key;
    std::string Type;           // one of KnownAssetTypes()
    std::string Package;
    std::string Path;           // inside the package

    bool operator==(const AssetEntry&) const = default;
};

struct CatalogDocument {
    static constexpr std::string_view FormatName = "tessel-catalog";
    static constexpr int CurrentVersion = 1;

    std::string Format{FormatName};
    int Version = CurrentVersion;
    std::string Platform;       // optional; written when not empty
    std::vector<PackageEntry> Packages;
    std::vector<AssetEntry> Assets;

    // _sourceName names the catalog in messages (its URL or file name).
    static engine::Result<CatalogDocument> Parse(std::string_view _json, std::string_view _sourceName);
    std::string Write() const;
    // The same rules Parse applies, for documents built in code (writers call it first).
    engine::Result<void> Validate(std::string_view _sourceName) const;

    const PackageEntry* FindPackage(std::string_view _name) const;
    const AssetEntry* FindAsset(std::string_view _key, std::string_view _type) const;

    bool operator==(const CatalogDocument&) const = default;
};

// "text", "template", "texture", "spriteAtlas", "referenceImageLibrary", "mesh", "audio".
const std::vector<std::string>& KnownAssetTypes();
bool IsKnownAssetType(std::string_view _type);

} // namespace catalog
