#pragma once
// pack::PackageBuilder: the files and asset entries of one package, collected by a packer
// and written as a deterministic zip (catalog::PackageArchive) with its index.
//
// Every package carries an index at "tessel-package.json" listing its own assets (key,
// type, path), so a package fetched without a catalog (the picture library's .bundle) can
// still be searched by key. Single-thread object; paths are normalised on entry.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TemplateCheck.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/engine/Result.h"

namespace pack {

class PackageBuilder {
public:
    static constexpr std::string_view IndexPath = "tessel-package.json";
    static constexpr std::string_view IndexFormat = "tessel-package";

    explicit PackageBuilder(std::string _name) : name(std::move(_name)) {}
    const std::string& Name() const { return name; }

    // Adds the bytes of _source under _path; a refused or taken path fails naming _source.
    engine::Result<void> AddFile(std::string_view _path, std::vector<std::uint8_t> _bytes,
                                 const std::filesystem::path& _source);
    // Makes the file at _path (added before) the asset _key of _type; a key already taken
    // for that type fails naming both source files.
    engine::Result<void> AddAsset(std::string _key, std::string _type, std::string_view _path);

    bool HasPath(std::string_view _path) const;
    bool HasKey(std::string_view _key) const;  // of any type
    const catalog::AssetEntry* FindAsset(std::string_view _key, std::string_view _type) const;
    const catalog::AssetEntry* FindByPath(std::string_view _path) const;
    const std::vector<catalog::AssetEntry>& Assets() const { return assets; }

    // Each reference must be a key of this package (any type) or the path of one of its
    // files; the first that is neither fails naming _source and the place.
    engine::Result<void> CheckReferences(const std::vector<AssetReference>& _references,
                                         const std::filesystem::path& _source) const;

    // Writes the package into _folder as "<name>-<first 8 digits of its hash>.zip" (the
    // entry's url is that file name) and returns its catalog entry.
    engine::Result<catalog::PackageEntry> WriteInto(const std::filesystem::path& _folder) const;
    // Writes the package to _file exactly (url: its file name).
    engine::Result<catalog::PackageEntry> WriteAs(const std::filesystem::path& _file) const;

private:
    engine::Result<catalog::PackageEntry> WriteTemporary(const std::filesystem::path& _temporary) const;
    std::string IndexText() const;

    std::string name;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;  // path -> bytes
    std::map<std::string, std::filesystem::path, std::less<>> sources;    // path -> source file
    std::vector<catalog::AssetEntry> assets;
};

} // namespace pack
