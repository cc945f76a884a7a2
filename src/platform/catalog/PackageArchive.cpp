/*
 * Reads and writes zip packages through libzip, with one path rule applied on both sides. Opening
 * a package walks its directory once and builds a table from normalised path to zip index; lookups
 * then normalise the requested path and consult that table. A read checks the entry's recorded
 * sizes before allocating, then hands the open entry to one of two readers in detail. Writing goes
 * the other way: normalise, sort, refuse duplicates, then add entries to a new archive whose data
 * reaches disk when it is closed. Failures come back as Result values that carry a message.
 */
#include "platform/catalog/PackageArchive.h"

#include <zip.h>

#include "platform/catalog/detail/EntryReader.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <unordered_map>

namespace catalog {

namespace {

// The text belongs to the error object, so it is copied into a string before zip_error_fini
// releases it. This serves zip_open failures, where there is no archive handle to ask for a
// message.
std::string ZipErrorText(int _code) {
    zip_error_t error;
    zip_error_init_with_code(&error, _code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// 1980-01-01 00:00 local DOS time is the earliest a zip can store; libzip converts a
// time_t through localtime, so build the value through mktime to land on it everywhere.
time_t FixedZipTime() {
    std::tm t{};
    // tm_year counts from 1900, so 80 means 1980.
    t.tm_year = 80;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 12; // noon keeps clear of DST edges
    // A negative value makes mktime work out whether daylight saving applies instead of being
    // told.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

// The path is stored as given; Write normalises it and reports a refused one.
PackageFile PackageFile::FromText(std::string _path, std::string_view _text) {
    PackageFile file;
    file.Path = std::move(_path);
    file.Bytes.assign(_text.begin(), _text.end());
    return file;
}

engine::Result<PackageFile> PackageFile::FromDisk(std::string _path, const std::filesystem::path& _source) {
    // Binary mode keeps line endings and control bytes as they are on platforms that translate
    // text files.
    std::ifstream in(_source, std::ios::binary);
    if (!in) return engine::Result<PackageFile>::Failure("cannot open '" + _source.string() + "' for reading");
    PackageFile file;
    file.Path = std::move(_path);
    file.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return engine::Result<PackageFile>::Failure("cannot read '" + _source.string() + "'");
    return engine::Result<PackageFile>::Success(std::move(file));
}

// Splits on '/' and rebuilds the path from the parts worth keeping. For example "./a//b/" splits
// into ".", "a", "", "b" and "", and comes out as "a/b". Running the result through again gives
// the same string, so callers may pass paths that are already normalised.
engine::Result<std::string> PackageArchive::NormalisePath(std::string_view _path) {
    auto refuse = [&](const char* _why) {
        return engine::Result<std::string>::Failure("path '" + std::string(_path) + "' " + _why);
    };
    if (_path.empty()) return refuse("is empty");
    if (_path.find('\0') != std::string_view::npos) return refuse("contains a NUL character");
    if (_path.find('\\') != std::string_view::npos) return refuse("contains a backslash (use '/')");
    if (_path.front() == '/') return refuse("is absolute (paths are relative to the package root)");
    if (_path.size() >= 2 && _path[1] == ':') return refuse("is absolute (paths are relative to the package root)");
    std::string out;
    size_t start = 0;
    // start may equal the size, which substr accepts: "a/" yields a last empty part at 2, then
    // start becomes 3 and the loop ends.
    while (start <= _path.size()) {
        size_t end = _path.find('/', start);
        if (end == std::string_view::npos) end = _path.size();
        std::string_view part = _path.substr(start, end - start);
        // Any ".." part is refused, even in "a/../b", which would stay inside the root. Only whole
        // parts count, so a name such as "a..b" passes.
        if (part == "..") return refuse("leaves the package root");
        if (!part.empty() && part != ".") {
            if (!out.empty()) out.push_back('/');
            out.append(part);
        }
        start = end + 1;
    }
    // Reached by input such as "." or "./", whose parts are all dropped.
    if (out.empty()) return refuse("names no file");
    return engine::Result<std::string>::Success(std::move(out));
}

struct PackageArchive::State {
    std::filesystem::path file;
    zip_t* zip = nullptr;
    std::vector<std::string> entries;
    // Maps a normalised path to the entry's index in the zip, which differs from its position in
    // entries once a directory entry has been skipped.
    std::unordered_map<std::string, zip_uint64_t> index;
    // The default is 256 << 20, or 268435456 bytes.
    std::uint64_t maxEntrySize = PackageArchive::DefaultMaxEntrySize;
    // Held while libzip uses the handle. A mutex cannot be moved, so it lives in this heap object
    // and the archive moves by handing over the pointer.
    std::mutex mutex;
    ~State() {
        // zip_discard closes without writing anything back, which suits a handle opened read-only.
        if (zip) zip_discard(zip);
    }
};

PackageArchive::PackageArchive(std::unique_ptr<State> _state) : state(std::move(_state)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete State to
// delete it, and the header only declares that type. A moved-from archive holds a null state, so
// it may only be assigned to or destroyed.
PackageArchive::PackageArchive(PackageArchive&&) noexcept = default;
PackageArchive& PackageArchive::operator=(PackageArchive&&) noexcept = default;
PackageArchive::~PackageArchive() = default;

engine::Result<PackageArchive> PackageArchive::Open(const std::filesystem::path& _file, std::uint64_t _maxEntrySize) {
    using R = engine::Result<PackageArchive>;
    int code = 0;
    // ZIP_CHECKCONS makes libzip run extra consistency checks on the archive and fail the open if
    // they do not hold.
    zip_t* zip = zip_open(_file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) return R::Failure("package '" + _file.string() + "' is not a readable zip archive: " + ZipErrorText(code));
    auto state = std::make_unique<State>();
    state->file = _file;
    // From here State owns the handle, so the early returns below close it through the destructor.
    state->zip = zip;
    state->maxEntrySize = _maxEntrySize;
    zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        std::string_view name(raw);
        if (!name.empty() && name.back() == '/') continue; // directory entry
        auto path = NormalisePath(name);
        if (!path) return R::Failure("package '" + _file.string() + "': entry " + path.Error());
        // Duplicates are judged after normalising, so entries stored as "a/b" and "a//b" collide
        // and the package is refused rather than one hiding the other.
        if (!state->index.emplace(path.Value(), static_cast<zip_uint64_t>(i)).second)
            return R::Failure("package '" + _file.string() + "': entry '" + path.Value() + "' appears twice");
        state->entries.push_back(path.Value());
    }
    return R::Success(PackageArchive(std::move(state)));
}

const std::filesystem::path& PackageArchive::GetFile() const { return state->file; }
const std::vector<std::string>& PackageArchive::Entries() const { return state->entries; }

// A path that NormalisePath refuses gives false, the same as a missing entry.
bool PackageArchive::Contains(std::string_view _path) const {
    auto path = NormalisePath(_path);
    return path && state->index.count(path.Value()) > 0;
}

engine::Result<std::vector<std::uint8_t>> PackageArchive::Read(std::string_view _path) const {
    using R = engine::Result<std::vector<std::uint8_t>>;
    const std::string where = "package '" + state->file.filename().string() + "': ";
    auto path = NormalisePath(_path);
    if (!path) return R::Failure(where + path.Error());
    auto found = state->index.find(path.Value());
    if (found == state->index.end()) return R::Failure(where + "no entry '" + path.Value() + "'");
    // The lock is held to the end of the read because the calls below share one zip handle,
    // including its error text. The index lookup above needs no lock, since the table does not
    // change after Open.
    std::lock_guard lock(state->mutex);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(state->zip, found->second, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return R::Failure(where + "cannot read entry '" + path.Value() + "': " + zip_strerror(state->zip));
    const auto damaged = [&](const std::string& _why) {
        return R::Failure(where + "entry '" + path.Value() + "' is damaged" + (_why.empty() ? "" : ": " + _why));
    };
    // The declared size decides the allocation, so it is checked before anything is read.
    if (stat.size > state->maxEntrySize)
        return R::Failure(where + "entry '" + path.Value() + "' declares " + std::to_string(stat.size) +
                          " bytes, more than the limit of " + std::to_string(state->maxEntrySize));
    if ((stat.valid & ZIP_STAT_COMP_SIZE) && (stat.valid & ZIP_STAT_COMP_METHOD)) {
        const bool stored = stat.comp_method == ZIP_CM_STORE;
        const bool deflated = stat.comp_method == ZIP_CM_DEFLATE;
        // Dividing the declared size avoids the overflow that multiplying the compressed size
        // could cause. With 10 compressed bytes, 11351 / 1032 is 10 and passes, while 11352 / 1032
        // is 11 and is refused. The rounding lets through slightly more than the exact ratio.
        if ((stored && stat.size != stat.comp_size) || (deflated && stat.size / 1032 > stat.comp_size))
            return damaged("it declares " + std::to_string(stat.size) + " bytes, more than its " +
                           std::to_string(stat.comp_size) + " compressed bytes can hold");
    }
    // A deflated entry is read raw and inflated here, straight into the result, with the CRC-32
    // summed on each piece while it is in cache; libzip reads anything else (and checks a stored
    // entry's CRC-32 itself, raw or not).
    const bool raw = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE &&
                     (stat.valid & ZIP_STAT_CRC) &&
                     (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE);
    // ZIP_FL_COMPRESSED returns the stored bytes without inflating them, so this flag and the
    // reader chosen below must follow the same condition.
    zip_file_t* file = zip_fopen_index(state->zip, found->second, raw ? ZIP_FL_COMPRESSED : 0);
    if (!file) return R::Failure(where + "cannot read entry '" + path.Value() + "': " + zip_strerror(state->zip));
    std::vector<std::uint8_t> bytes(static_cast<size_t>(stat.size));
    auto error = raw ? detail::ReadDeflatedEntry(file, stat.crc, bytes)
                     : detail::ReadThroughLibzip(file, bytes);
    // Closed before the error is looked at, so both outcomes release the entry.
    zip_fclose(file);
    if (error) return damaged(*error);
    return R::Success(std::move(bytes));
}

// Bytes are copied one for one: no encoding is checked or converted, and embedded NULs stay in the
// string.
engine::Result<std::string> PackageArchive::ReadText(std::string_view _path) const {
    auto bytes = Read(_path);
    if (!bytes) return engine::Result<std::string>::Failure(bytes.Error());
    return engine::Result<std::string>::Success(std::string(bytes->begin(), bytes->end()));
}

engine::Result<void> PackageArchive::Write(const std::filesystem::path& _file, std::vector<PackageFile> _files) {
    using R = engine::Result<void>;
    // Normalising comes before sorting so that different spellings of one path become equal and
    // end up next to each other, where the neighbour check below finds them.
    for (auto& file : _files) {
        auto path = NormalisePath(file.Path);
        if (!path) return R::Failure("cannot write package '" + _file.string() + "': " + path.Error());
        file.Path = path.Value();
    }
    std::sort(_files.begin(), _files.end(), [](const PackageFile& a, const PackageFile& b) { return a.Path < b.Path; });
    for (size_t i = 1; i < _files.size(); ++i)
        if (_files[i].Path == _files[i - 1].Path)
            return R::Failure("cannot write package '" + _file.string() + "': path '" + _files[i].Path + "' appears twice");

    std::error_code ignored;
    // The error is ignored because the file need not exist yet.
    std::filesystem::remove(_file, ignored);
    int code = 0;
    zip_t* zip = zip_open(_file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return R::Failure("cannot create package '" + _file.string() + "': " + ZipErrorText(code));
    const time_t stamp = FixedZipTime();
    auto fail = [&](const std::string& _what) {
        // The message is copied before zip_discard, which frees the handle that owns the text.
        std::string error = _what + ": " + zip_strerror(zip);
        zip_discard(zip);
        std::filesystem::remove(_file, ignored);
        return R::Failure("cannot write package '" + _file.string() + "': " + error);
    };
    for (const auto& file : _files) {
        // The source borrows the bytes; they live in _files until zip_close has run.
        zip_source_t* source = zip_source_buffer(zip, file.Bytes.data(), file.Bytes.size(), 0);
        if (!source) return fail("entry '" + file.Path + "'");
        zip_int64_t index = zip_file_add(zip, file.Path.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip takes over the source only when the add succeeds; after a failure it must be
            // freed here, and after a success it must not be.
            zip_source_free(source);
            return fail("entry '" + file.Path + "'");
        }
        auto at = static_cast<zip_uint64_t>(index);
        // The attributes are set explicitly so they do not depend on the machine. For Unix entries
        // the file mode sits in the upper 16 bits, hence the shift.
        if (zip_set_file_compression(zip, at, ZIP_CM_DEFLATE, 9) != 0 || zip_file_set_mtime(zip, at, stamp, 0) != 0 ||
            zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
            return fail("entry '" + file.Path + "'");
    }
    // The sources are read, compressed and written during this call. If it fails the handle stays
    // valid, so fail can still take its message and discard it.
    if (zip_close(zip) != 0) return fail("closing");
    if (_files.empty()) {
        // libzip writes nothing for an empty archive; an empty package is still a valid zip.
        static const std::uint8_t emptyZip[22] = {0x50, 0x4b, 0x05, 0x06};
        std::ofstream out(_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(emptyZip), sizeof emptyZip);
        if (!out) return R::Failure("cannot write package '" + _file.string() + "'");
    }
    return R::Success();
}

} // namespace catalog
