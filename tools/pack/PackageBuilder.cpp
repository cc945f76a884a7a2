/*
 * Collects one package's files and asset entries in memory, then writes them as a zip with a
 * generated index and describes the result as a catalog entry. Paths are normalised before they
 * are stored or looked up, so spellings that normalise alike meet at one map key. A file has to be
 * added before an asset can name it. Both public writers fill a temporary file next to the target,
 * take its checksums and move it into place last.
 */
#include "PackageBuilder.h"

#include <nlohmann/json.hpp>

#include <system_error>

#include "Files.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"

namespace pack {

namespace {

using Entry = engine::Result<catalog::PackageEntry>;

} // namespace

engine::Result<void> PackageBuilder::AddFile(std::string_view _path, std::vector<std::uint8_t> _bytes,
                                             const std::filesystem::path& _source) {
    using R = engine::Result<void>;
    auto path = catalog::PackageArchive::NormalisePath(_path);
    if (!path) return R::Failure(At(_source, path.Error()));
    // The normalised path is compared, so another spelling of the index path is refused too.
    // WriteTemporary appends the index under this name itself, and a packed file there would clash
    // with it.
    if (path.Value() == IndexPath) return R::Failure(At(_source, "the path '" + path.Value() + "' is reserved for the package index"));
    if (auto taken = sources.find(path.Value()); taken != sources.end())
        return R::Failure(At(_source, "the package path '" + path.Value() + "' is taken by " + taken->second.string()));
    // Both maps gain the same key together, after every check has passed, so a refused file leaves
    // the builder unchanged. AddAsset relies on sources holding each path it may use.
    sources.emplace(path.Value(), _source);
    files.emplace(path.Value(), std::move(_bytes));
    return R::Success();
}

engine::Result<void> PackageBuilder::AddAsset(std::string _key, std::string _type, std::string_view _path) {
    using R = engine::Result<void>;
    auto path = catalog::PackageArchive::NormalisePath(_path);
    if (!path || !sources.count(path.Value())) return R::Failure("package '" + name + "': no file '" + std::string(_path) + "'");
    const std::filesystem::path& source = sources.find(path.Value())->second;
    // The lookup of taken->Path cannot miss: entries reach assets only through this method, after
    // their path was found in sources, and nothing is erased from sources. One key may still be
    // used again with another type, and one file may serve several assets.
    if (const catalog::AssetEntry* taken = FindAsset(_key, _type))
        return R::Failure(At(source, "the " + _type + " key '" + _key + "' is taken by " + sources.find(taken->Path)->second.string()));
    assets.push_back({std::move(_key), std::move(_type), name, path.Value()});
    return R::Success();
}

bool PackageBuilder::HasPath(std::string_view _path) const {
    auto path = catalog::PackageArchive::NormalisePath(_path);
    // The index counts as present although it is not in files, since it is generated only on
    // writing.
    return path && (files.count(path.Value()) > 0 || path.Value() == IndexPath);
}

bool PackageBuilder::HasKey(std::string_view _key) const {
    for (const auto& asset : assets)
        if (asset.Key == _key) return true;
    return false;
}

// The pointer refers into the assets vector, so a later AddAsset can invalidate it.
const catalog::AssetEntry* PackageBuilder::FindAsset(std::string_view _key, std::string_view _type) const {
    for (const auto& asset : assets)
        if (asset.Key == _key && asset.Type == _type) return &asset;
    return nullptr;
}

const catalog::AssetEntry* PackageBuilder::FindByPath(std::string_view _path) const {
    auto path = catalog::PackageArchive::NormalisePath(_path);
    if (!path) return nullptr;
    for (const auto& asset : assets)
        if (asset.Path == path.Value()) return &asset;
    return nullptr;
}

engine::Result<void> PackageBuilder::CheckReferences(const std::vector<AssetReference>& _references,
                                                     const std::filesystem::path& _source) const {
    for (const auto& reference : _references)
        if (!HasKey(reference.Key) && !HasPath(reference.Key))
            return engine::Result<void>::Failure(At(_source, reference.Where + ": asset '" + reference.Key +
                                                                 "' is neither a key nor a file of package '" + name + "'"));
    return engine::Result<void>::Success();
}

// ordered_json keeps insertion order and the assets stay in the order they were added, so the same
// calls give the same text.
std::string PackageBuilder::IndexText() const {
    nlohmann::ordered_json index;
    index["format"] = IndexFormat;
    index["version"] = 1;
    index["package"] = name;
    index["assets"] = nlohmann::ordered_json::array();
    for (const auto& asset : assets)
        index["assets"].push_back({{"key", asset.Key}, {"type", asset.Type}, {"path", asset.Path}});
    return index.dump(2) + "\n";
}

Entry PackageBuilder::WriteTemporary(const std::filesystem::path& _temporary) const {
    std::error_code error;
    std::filesystem::create_directories(_temporary.parent_path(), error);
    if (error) return Entry::Failure(At(_temporary.parent_path(), "cannot create the folder: " + error.message()));
    std::vector<catalog::PackageFile> contents;
    contents.reserve(files.size() + 1);
    // The map yields files sorted by path, whatever the order of the AddFile calls; the index
    // follows them.
    for (const auto& [path, bytes] : files) contents.push_back({path, bytes});
    contents.push_back(catalog::PackageFile::FromText(std::string(IndexPath), IndexText()));
    if (auto written = catalog::PackageArchive::Write(_temporary, std::move(contents)); !written)
        return Entry::Failure(written.Error());
    auto sums = catalog::ChecksumFile(_temporary);
    if (!sums) {
        std::filesystem::remove(_temporary, error);
        return Entry::Failure(sums.Error());
    }
    // Url stays unset here, because the final file name is up to the caller.
    catalog::PackageEntry entry;
    entry.Name = name;
    entry.Size = sums->Size;
    entry.Crc32 = sums->Crc32;
    entry.Sha256 = sums->Sha256;
    entry.Hash = catalog::VersionHashFromSha256(sums->Sha256);
    return Entry::Success(std::move(entry));
}

Entry PackageBuilder::WriteInto(const std::filesystem::path& _folder) const {
    auto entry = WriteTemporary(_folder / (name + ".zip.tmp"));
    if (!entry) return entry;
    // The name depends on the hash, so it is known only after the temporary is written: package
    // "demo" with a hash starting 0a1b2c3d becomes "demo-0a1b2c3d.zip".
    entry->Url = name + "-" + entry->Hash.substr(0, 8) + ".zip";
    if (auto moved = MoveInto(_folder / (name + ".zip.tmp"), _folder / entry->Url); !moved)
        return Entry::Failure(moved.Error());
    return entry;
}

Entry PackageBuilder::WriteAs(const std::filesystem::path& _file) const {
    const std::filesystem::path temporary = _file.string() + ".tmp";
    auto entry = WriteTemporary(temporary);
    if (!entry) return entry;
    entry->Url = _file.filename().string();
    if (auto moved = MoveInto(temporary, _file); !moved) return Entry::Failure(moved.Error());
    return entry;
}

} // namespace pack
