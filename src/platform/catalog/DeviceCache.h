#pragma once
// catalog::DeviceCache: the downloaded packages on the device, kept by URL and version hash.
//
// Layout (under the package cache folder, device::DataRoot::PackageCachePath()):
//   <url key>/<hash>.zip       the package; <url key> is the first 32 hex digits of the
//                              SHA-256 of the package's absolute URL, <hash> its version hash
//   <url key>/<hash>.zip.ok    the sidecar: {"url","hash","size","crc32","sha256"} of the
//                              package as verified when it was stored
// Crash safety: a download is written to a temporary file in the scratch folder (same file
// system) as it arrives, checksummed as it grows (TrailingChecksum, on its own thread), and
// committed: fsync the file, check it against the expected checksums, rename it into place,
// then write the sidecar (temporary file, rename). An entry counts only when its sidecar
// parses and agrees with the file's size and with what the caller expects, and the sidecar
// only ever names a file whose bytes were synced first, so a crash at any point (a partial
// temp file, a package without a sidecar, a sidecar whose bytes never reached the disk)
// never leaves an entry that passes for valid; at worst the latest store is lost and fetched
// again. When the entry's file or sidecar already
// existed, the old sidecar's removal and the rename are synced before the new sidecar is
// written, so an old file can never be named by a new sidecar. Temporary files left by a
// crash ("pkg-*.part") are removed when the cache is constructed. Storing a new version of a
// URL removes its older versions. Entries are checked cheaply (stat and sidecar) on lookup;
// the zip's per-entry CRC-32 catches damage when assets are read.
//
// Threading: every method may be called from any thread (workers do the storing); calls are
// serialised inside. Blocking file I/O: keep Store off the main thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/Result.h"

namespace catalog {

// What a package must match; empty or zero fields are not checked.
struct PackageExpectation {
    std::uint64_t Size = 0;
    std::uint32_t Crc32 = 0;
    std::string Sha256;   // 64 hex digits
    std::string Label;    // names the package in messages, e.g. "package 'castle'"
};

struct FileChecksums;
class TrailingChecksum;

// What in _actual differs from _expected ("its SHA-256 is ..., the catalog says ..."), or
// empty when everything that is checked matches.
std::string DescribeMismatch(const FileChecksums& _actual, const PackageExpectation& _expected);

class DeviceCache {
public:
    // One package being stored as it arrives: Write the bytes in order, then Commit. The
    // temporary file is made on the first Write (or at Commit for an empty package) and
    // removed when the writer goes without a successful Commit. One thread at a time.
    class Writer {
    public:
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // False once anything failed (Failure() says what); later writes are ignored.
        bool Write(std::span<const std::uint8_t> _bytes);
        const std::string& Failure() const { return failure; }
        std::uint64_t Written() const;
        // Syncs, verifies and moves the file into the cache (see above). A package that
        // fails verification is deleted and the failure names it and what did not match.
        engine::Result<std::filesystem::path> Commit();

    private:
        friend class DeviceCache;
        Writer(DeviceCache& _cache, std::string _url, std::string _hash, PackageExpectation _expected);
        bool Open();
        void Discard();

        DeviceCache& cache;
        std::string url, hash, label;
        PackageExpectation expected;
        std::filesystem::path temp;
        int fd = -1;
        std::unique_ptr<TrailingChecksum> sums;  // summed on its own thread as the file grows
        std::uint64_t written = 0;
        static constexpr std::uint64_t WritebackStep = std::uint64_t(4) << 20;
        std::uint64_t writebackFrom = 0;  // bytes before this were handed to the disk
        std::string failure;
        bool committed = false;
    };

    DeviceCache(std::filesystem::path _packagesFolder, std::filesystem::path _temporaryFolder);

    const std::filesystem::path& GetPackagesFolder() const { return packagesFolder; }
    const std::filesystem::path& GetTemporaryFolder() const { return temporaryFolder; }

    // Where the entry for _url and _hash lives (whether or not it exists).
    std::filesystem::path EntryPath(std::string_view _url, std::string_view _hash) const;
    // The entry's file when it is valid for _expected, else nothing.
    std::optional<std::filesystem::path> Find(std::string_view _url, std::string_view _hash,
                                              const PackageExpectation& _expected = {}) const;
    bool Contains(std::string_view _url, std::string_view _hash, const PackageExpectation& _expected = {}) const {
        return Find(_url, _hash, _expected).has_value();
    }
    // A writer for a package of _url and _hash (which must be 32 hex digits: a failure names
    // the package otherwise). The cache must outlive the writer.
    engine::Result<std::unique_ptr<Writer>> BeginStore(std::string_view _url, std::string_view _hash,
                                                       const PackageExpectation& _expected);
    // BeginStore, one Write and Commit.
    engine::Result<std::filesystem::path> Store(std::string_view _url, std::string_view _hash,
                                                std::span<const std::uint8_t> _bytes, const PackageExpectation& _expected);
    void Remove(std::string_view _url, std::string_view _hash);
    // Removes temporary files of this cache left in the scratch folder; returns the count.
    size_t RemoveStaleTemporaryFiles();

private:
    std::filesystem::path UrlFolder(std::string_view _url) const;
    std::optional<std::filesystem::path> FindLocked(std::string_view _url, std::string_view _hash,
                                                    const PackageExpectation& _expected) const;

    std::filesystem::path packagesFolder;
    std::filesystem::path temporaryFolder;
    mutable std::mutex mutex;
};

} // namespace catalog
