#pragma once
// catalog::PackageManifest: the optional table of named assets at the root of a package,
// "tessel-package.json", for packages loaded without a catalog (a package file, or a package
// URL with a version hash):
//   {"format": "tessel-package", "version": 1,
//    "assets": [{"key": "ReferenceImageLibrary", "type": "referenceImageLibrary", "path": "library.json"}]}
// A name asked of such a package is looked up here first (key and type), then taken as a
// path inside the package. The same rules as the catalog apply: unknown keys and asset types
// are ignored; a missing field, a duplicate key of one type or a path that leaves the
// package fails, naming the entry. Pure data; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "platform/catalog/CatalogDocument.h"
#include "platform/engine/Result.h"

namespace catalog {

struct PackageManifest {
    static constexpr std::string_view FileName = "tessel-package.json";
    static constexpr std::string_view FormatName = "tessel-package";

    struct Entry {
        std::string Key, Type, Path;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> Assets;

    static engine::Result<PackageManifest> Parse(std::string_view _json, std::string_view _sourceName);
    std::string Write() const;  // canonical text, like CatalogDocument::Write
    const Entry* Find(std::string_view _key, std::string_view _type) const;

    bool operator==(const PackageManifest&) const = default;
};

} // namespace catalog
