#pragma once
// catalog::PackageArchive: a package, i.e. a zip archive, opened read-only; and the writer
// that builds one deterministically (tools/pack and tests).
//
// Paths inside a package are relative to its root with '/' separators. NormalisePath is
// the one rule for every path a catalog, atlas, library or template names: "." parts and
// repeated slashes are dropped; "..", absolute paths ("/x", "C:x"), backslashes and NUL
// are refused, so nothing can name a file outside the package.
//
// Reading checks each entry's CRC-32 (libzip), so a damaged entry fails to read. An entry is
// read in bounded steps: its declared size may not exceed the archive's limit on entries
// (MaxEntrySize at Open) nor what its compressed bytes can hold (deflate expands at most
// 1032:1, a stored entry is its bytes), and bytes beyond the declared size fail the read. An open
// archive may be read from any thread (reads are serialised inside); it is movable, not
// copyable, and closes its file when destroyed.
//
// Write sorts the entries by path, stores a fixed time stamp (1980-01-01 00:00) and fixed
// attributes and deflates at level 9, so the same files give the same bytes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace catalog {

// A file to put into a package.
struct PackageFile {
    std::string Path;               // path inside the package (NormalisePath rules)
    std::vector<std::uint8_t> Bytes;

    static PackageFile FromText(std::string _path, std::string_view _text);
    // Reads _source from disk; fails naming the file.
    static engine::Result<PackageFile> FromDisk(std::string _path, const std::filesystem::path& _source);
};

class PackageArchive {
public:
    // The normalised form of a path inside a package, or an error that names the path.
    static engine::Result<std::string> NormalisePath(std::string_view _path);

    // The largest entry a package may hold by default (its uncompressed size).
    static constexpr std::uint64_t DefaultMaxEntrySize = std::uint64_t(256) << 20;

    static engine::Result<PackageArchive> Open(const std::filesystem::path& _file,
                                               std::uint64_t _maxEntrySize = DefaultMaxEntrySize);
    // Writes a package to _file (replacing it). Duplicate or refused paths fail the write
    // naming the path; nothing is left at _file then.
    static engine::Result<void> Write(const std::filesystem::path& _file, std::vector<PackageFile> _files);

    PackageArchive(PackageArchive&&) noexcept;
    PackageArchive& operator=(PackageArchive&&) noexcept;
    ~PackageArchive();

    const std::filesystem::path& GetFile() const;
    // Normalised paths of the file entries (directories omitted), in archive order.
    const std::vector<std::string>& Entries() const;
    bool Contains(std::string_view _path) const;
    // The bytes of one entry: fails for refused paths, missing entries and damaged data.
    engine::Result<std::vector<std::uint8_t>> Read(std::string_view _path) const;
    engine::Result<std::string> ReadText(std::string_view _path) const;

private:
    struct State;
    explicit PackageArchive(std::unique_ptr<State> _state);
    std::unique_ptr<State> state;
};

} // namespace catalog
