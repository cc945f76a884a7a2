/*
 * Keeps each package as a zip with a JSON sidecar, and answers lookups from the sidecar and the
 * zip's size without reading the zip. BeginStore hands out a Writer: Write appends to a temporary
 * file while a TrailingChecksum follows it, and Commit syncs, verifies, renames and records it.
 * Store runs that path in one call. The mutex is not held while bytes are written, synced and
 * summed, only for the final moves, so several downloads can run while lookups go on. The order of
 * steps carries validity: the sidecar is the first thing removed and the last thing put in place.
 */
#include "platform/catalog/DeviceCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/catalog/Checksums.h"
#include "platform/catalog/TrailingChecksum.h"
#include "platform/engine/Log.h"

namespace catalog {

namespace fs = std::filesystem;

namespace {

// TemporaryName builds names from this prefix and suffix and RemoveStaleTemporaryFiles recognises
// them by it; after a change here, files left under the old pattern are no longer swept.
constexpr std::string_view kTempPrefix = "pkg-";
constexpr std::string_view kTempSuffix = ".part";

std::string Hex32(std::uint32_t _value) {
    // Room for "0x", eight digits and the terminating null: 42 becomes "0x0000002a", ten
    // characters plus one.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", _value);
    return text;
}

// Call it straight after the failing call: a later close or unlink may overwrite errno.
std::string ErrnoText() { return std::strerror(errno); }

fs::path TemporaryName(const fs::path& _folder) {
    // One generator per thread, so writers on different threads need no lock here. Should two
    // names still collide, O_EXCL at the open turns that into an error rather than a shared file.
    thread_local std::mt19937_64 random(std::random_device{}());
    std::ostringstream name;
    name << kTempPrefix << std::hex << random() << random() << kTempSuffix;
    return _folder / name.str();
}

// Writes all of _bytes to _fd; false with errno set on failure.
bool WriteAll(int _fd, std::span<const std::uint8_t> _bytes) {
    const std::uint8_t* data = _bytes.data();
    size_t left = _bytes.size();
    while (left > 0) {
        ssize_t written = ::write(_fd, data, left);
        // Interrupted before anything was written, so the same range is tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        // Without this a write that makes no progress would loop for ever; errno is set by hand
        // because callers build their message from it.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // A write may take only part of the range: if 4 of 10 bytes go out, the next round starts
        // at byte 4 with 6 left.
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Writes _bytes to a new file without syncing it: for a sidecar, whose loss only makes its
// entry invalid (an empty or cut-off sidecar does not parse).
engine::Result<void> WriteFile(const fs::path& _file, std::string_view _text) {
    int fd = ::open(_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return engine::Result<void>::Failure("cannot create '" + _file.string() + "': " + ErrnoText());
    bool ok = WriteAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(_text.data()), _text.size()));
    std::string error = ok ? std::string() : ErrnoText();
    // close can report a write error that write itself did not; an earlier error is kept, as it is
    // the cause.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = ErrnoText();
    }
    // O_EXCL means this call created the file, so the unlink cannot hit someone else's.
    if (!ok) {
        ::unlink(_file.c_str());
        return engine::Result<void>::Failure("cannot write '" + _file.string() + "': " + error);
    }
    return engine::Result<void>::Success();
}

// Makes a rename or unlink in _folder durable.
void SyncFolder(const fs::path& _folder) {
    // Best effort: a folder that cannot be opened or synced is not reported to the caller.
    int fd = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

struct Sidecar {
    std::string Url, Hash, Sha256;
    std::uint64_t Size = 0;
    std::uint32_t Crc32 = 0;
};

// Treats a missing, cut-off or wrongly typed sidecar alike, as no sidecar, so the lookup becomes a
// miss and not an error.
std::optional<Sidecar> ReadSidecar(const fs::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions off, bad JSON comes back as a discarded value; the try below is for at and
    // get, which throw on a missing key or a wrong type.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    try {
        Sidecar s;
        s.Url = doc.at("url").get<std::string>();
        s.Hash = doc.at("hash").get<std::string>();
        s.Sha256 = doc.at("sha256").get<std::string>();
        s.Size = doc.at("size").get<std::uint64_t>();
        s.Crc32 = doc.at("crc32").get<std::uint32_t>();
        if (!IsHexDigits(s.Sha256, 64)) return std::nullopt;
        return s;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Reports the first difference only, in the order size, SHA-256, CRC-32. With 1000 bytes expected
// and 990 received, the message names the size and the hashes are not compared.
std::string DescribeMismatch(const FileChecksums& _actual, const PackageExpectation& _expected) {
    if (_expected.Size != 0 && _actual.Size != _expected.Size)
        return "its size is " + std::to_string(_actual.Size) + " bytes, the catalog says " + std::to_string(_expected.Size);
    if (!_expected.Sha256.empty() && _actual.Sha256 != ToLowerHex(_expected.Sha256))
        return "its SHA-256 is " + _actual.Sha256 + ", the catalog says " + ToLowerHex(_expected.Sha256);
    if (_expected.Crc32 != 0 && _actual.Crc32 != _expected.Crc32)
        return "its CRC-32 is " + Hex32(_actual.Crc32) + ", the catalog says " + Hex32(_expected.Crc32);
    return {};
}

DeviceCache::DeviceCache(fs::path _packagesFolder, fs::path _temporaryFolder)
    : packagesFolder(std::move(_packagesFolder)), temporaryFolder(std::move(_temporaryFolder)) {
    // A folder that cannot be made is not reported here; it shows when a Writer fails to create
    // its file.
    std::error_code ignored;
    fs::create_directories(packagesFolder, ignored);
    fs::create_directories(temporaryFolder, ignored);
    RemoveStaleTemporaryFiles();
}

// Hashing gives a folder name of fixed length with no separators, whatever the URL contains. URLs
// that differ in a single character get separate folders.
fs::path DeviceCache::UrlFolder(std::string_view _url) const {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(_url.data()), _url.size());
    return packagesFolder / Sha256Hex(bytes).substr(0, 32);
}

// Lower-casing makes both spellings of a hash lead to one file. The hash is not checked here; Find
// and Remove do that before they touch the disk.
fs::path DeviceCache::EntryPath(std::string_view _url, std::string_view _hash) const {
    return UrlFolder(_url) / (ToLowerHex(_hash) + ".zip");
}

std::optional<fs::path> DeviceCache::Find(std::string_view _url, std::string_view _hash,
                                          const PackageExpectation& _expected) const {
    std::lock_guard lock(mutex);
    return FindLocked(_url, _hash, _expected);
}

// Expects the mutex to be held, so that it cannot see a Commit between its two renames.
std::optional<fs::path> DeviceCache::FindLocked(std::string_view _url, std::string_view _hash,
                                                const PackageExpectation& _expected) const {
    if (!IsHexDigits(_hash, 32)) return std::nullopt;
    fs::path entry = EntryPath(_url, _hash);
    std::error_code error;
    auto size = fs::file_size(entry, error);
    if (error) return std::nullopt;
    auto sidecar = ReadSidecar(fs::path(entry) += ".ok");
    // The size catches a cut-off zip, and the full URL guards against two URLs sharing a shortened
    // folder key.
    if (!sidecar || sidecar->Size != size || sidecar->Url != _url || sidecar->Hash != ToLowerHex(_hash)) return std::nullopt;
    if (_expected.Size != 0 && _expected.Size != size) return std::nullopt;
    if (_expected.Crc32 != 0 && _expected.Crc32 != sidecar->Crc32) return std::nullopt;
    if (!_expected.Sha256.empty() && ToLowerHex(_expected.Sha256) != sidecar->Sha256) return std::nullopt;
    return entry;
}

DeviceCache::Writer::Writer(DeviceCache& _cache, std::string _url, std::string _hash, PackageExpectation _expected)
    : cache(_cache), url(std::move(_url)), hash(std::move(_hash)), expected(std::move(_expected)) {
    // Built from the members, since the parameters have been moved from by now.
    label = expected.Label.empty() ? "package '" + url + "'" : expected.Label;
}

DeviceCache::Writer::~Writer() { Discard(); }

// Can run repeatedly: fd and temp are reset, so a second call, such as the destructor's after a
// failed Commit, finds nothing to close or unlink.
void DeviceCache::Writer::Discard() {
    sums.reset();
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp.empty() && !committed) ::unlink(temp.c_str());
    temp.clear();
}

std::uint64_t DeviceCache::Writer::Written() const { return written; }

bool DeviceCache::Writer::Open() {
    // Write calls this for every chunk; only the first creates the file.
    if (fd >= 0) return true;
    std::error_code ignored;
    fs::create_directories(cache.temporaryFolder, ignored);
    temp = TemporaryName(cache.temporaryFolder);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        sums = std::make_unique<TrailingChecksum>(temp);
        return true;
    }
    failure = label + ": cannot create '" + temp.string() + "': " + ErrnoText();
    // The name may belong to a file this writer did not create, so Discard must not unlink it.
    temp.clear();
    return false;
}

bool DeviceCache::Writer::Write(std::span<const std::uint8_t> _bytes) {
    if (!failure.empty() || committed) return false;
    if (!Open()) return false;
    if (!WriteAll(fd, _bytes)) {
        failure = label + ": cannot write '" + temp.string() + "': " + ErrnoText();
        Discard();
        return false;
    }
    written += _bytes.size();
    // Passes the running total, not the chunk's size, and only once the bytes are in the file:
    // after chunks of 100 and 50 bytes it gets 150.
    sums->Written(written);
    // Start the disk writes as the bytes come rather than all at Commit: its fsync then waits
    // for the last few MB only. Advice: a failure here is found by the fsync.
    if (const std::uint64_t pending = written - writebackFrom; pending >= WritebackStep) {
        ::sync_file_range(fd, off64_t(writebackFrom), off64_t(pending), SYNC_FILE_RANGE_WRITE);
        // The next range starts where this one ended. With 3 MiB chunks, the second write brings 6
        // MiB pending, over the 4 MiB step, and the count restarts from there.
        writebackFrom = written;
    }
    return true;
}

engine::Result<fs::path> DeviceCache::Writer::Commit() {
    using R = engine::Result<fs::path>;
    if (committed) return R::Failure(label + ": the download was committed already");
    // Creates the file for an empty package; for others it is open already. If it fails, it sets
    // failure, which the next line returns.
    if (failure.empty()) Open();
    if (!failure.empty()) return R::Failure(failure);
    // The one sync a fresh entry needs: the sidecar below vouches for these bytes.
    const bool synced = ::fsync(fd) == 0;
    std::string syncError = synced ? std::string() : ErrnoText();
    const bool closed = ::close(fd) == 0;
    if (synced && !closed) syncError = ErrnoText();
    // Cleared even when close failed, or Discard would close the number again after another file
    // may have got it.
    fd = -1;
    if (!synced || !closed) {
        failure = label + ": cannot sync '" + temp.string() + "': " + syncError;
        Discard();
        return R::Failure(failure);
    }
    // Summed while the bytes arrived and during the sync; this waits for the last of them.
    auto summed = sums->Finish();
    if (!summed) {
        failure = label + ": " + summed.Error();
        Discard();
        return R::Failure(failure);
    }
    const FileChecksums& actual = summed.Value();
    // Verified before the cache folder is touched, so a bad download leaves an existing entry as
    // it was.
    if (std::string mismatch = DescribeMismatch(actual, expected); !mismatch.empty()) {
        Discard();
        failure = label + " from " + url + " failed verification (" + mismatch + "); the download was deleted";
        return R::Failure(failure);
    }

    std::lock_guard lock(cache.mutex);
    std::error_code error;
    fs::path folder = cache.UrlFolder(url);
    // The error is not tested: if the folder is missing, the rename below fails and reports it.
    fs::create_directories(folder, error);
    fs::path entry = folder / (hash + ".zip");
    fs::path sidecar = fs::path(entry) += ".ok";
    const bool replacing = fs::exists(entry, error) || fs::exists(sidecar, error);
    // The old sidecar goes first: from here until the new one lands, the entry is not valid.
    if (replacing) fs::remove(sidecar, error);
    // Replaces an existing zip in one step, but only within one file system; across two, rename
    // fails.
    if (::rename(temp.c_str(), entry.c_str()) != 0) {
        std::string text = ErrnoText();
        Discard();
        return R::Failure(label + ": cannot move the download into the cache: " + text);
    }
    // The temporary name is gone from here on. Later Write and Commit calls are refused, even if
    // recording the sidecar fails below.
    committed = true;
    temp.clear();
    // An old file under this name must not outlive the removal of its sidecar and meet the new one.
    if (replacing) SyncFolder(folder);

    // ReadSidecar looks these keys up by name and FindLocked compares url and hash as text, so
    // names and spelling must stay in step with them.
    nlohmann::ordered_json record;
    record["url"] = url;
    record["hash"] = hash;
    record["size"] = actual.Size;
    record["crc32"] = actual.Crc32;
    record["sha256"] = actual.Sha256;
    // Uses the same name pattern as downloads, so the constructor's sweep also clears a sidecar
    // file left by a crash.
    fs::path sidecarTemp = TemporaryName(cache.temporaryFolder);
    auto written = WriteFile(sidecarTemp, record.dump() + "\n");
    if (!written || ::rename(sidecarTemp.c_str(), sidecar.c_str()) != 0) {
        fs::remove(sidecarTemp, error);
        // Without a sidecar the zip could not be found by any lookup and would only take space.
        fs::remove(entry, error);
        return R::Failure(label + ": cannot record the verified download in the cache" +
                          (written ? std::string() : ": " + written.Error()));
    }

    // Older versions of the same URL are of no further use.
    std::vector<fs::path> older;
    // Names are collected first and deleted afterwards, so the folder does not change under the
    // iterator. After storing bb, both aa.zip and aa.zip.ok go; a failed removal is ignored.
    for (const auto& other : fs::directory_iterator(folder, error)) {
        const std::string name = other.path().filename().string();
        if (name != entry.filename().string() && name != sidecar.filename().string()) older.push_back(other.path());
    }
    for (const auto& file : older) fs::remove(file, error);
    return R::Success(entry);
}

engine::Result<std::unique_ptr<DeviceCache::Writer>> DeviceCache::BeginStore(std::string_view _url, std::string_view _hash,
                                                                            const PackageExpectation& _expected) {
    using R = engine::Result<std::unique_ptr<Writer>>;
    // The hash becomes a file name, so this check also keeps path separators out of it.
    if (!IsHexDigits(_hash, 32)) {
        const std::string label = _expected.Label.empty() ? "package '" + std::string(_url) + "'" : _expected.Label;
        return R::Failure(label + ": version hash '" + std::string(_hash) + "' is not 32 hex digits");
    }
    // The constructor is private, which rules out make_unique.
    return R::Success(std::unique_ptr<Writer>(new Writer(*this, std::string(_url), ToLowerHex(_hash), _expected)));
}

engine::Result<fs::path> DeviceCache::Store(std::string_view _url, std::string_view _hash,
                                            std::span<const std::uint8_t> _bytes, const PackageExpectation& _expected) {
    auto writer = BeginStore(_url, _hash, _expected);
    if (!writer) return engine::Result<fs::path>::Failure(writer.Error());
    // The result can be dropped because Commit returns the failure that Write recorded.
    if (!_bytes.empty()) writer.Value()->Write(_bytes);
    return writer.Value()->Commit();
}

void DeviceCache::Remove(std::string_view _url, std::string_view _hash) {
    if (!IsHexDigits(_hash, 32)) return;
    std::lock_guard lock(mutex);
    fs::path entry = EntryPath(_url, _hash);
    std::error_code error;
    // Sidecar first: a crash between the two removals leaves a zip that lookups ignore.
    fs::remove(fs::path(entry) += ".ok", error);
    fs::remove(entry, error);
    SyncFolder(entry.parent_path());
}

// Goes by name alone, so the file of a Writer still at work would match too; the constructor calls
// it before this cache can have one.
size_t DeviceCache::RemoveStaleTemporaryFiles() {
    std::lock_guard lock(mutex);
    size_t removed = 0;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(temporaryFolder, error)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix)) {
            std::error_code ignored;
            if (fs::remove(item.path(), ignored)) ++removed;
        }
    }
    if (removed > 0) engine::Log::Info("catalog: removed " + std::to_string(removed) + " partial download(s) left in " + temporaryFolder.string());
    return removed;
}

} // namespace catalog
