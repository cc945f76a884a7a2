/*
 * Reads, writes, lists and matches files for packing, turning file system errors into Results
 * whose text At prefixes with the path. Reading is layered: ReadJson calls ReadText, which calls
 * ReadBytes, and a failure from a lower layer already carries the file name, so ReadJson adds it
 * just to parse errors. WriteAtomically finishes a temporary file and hands it to MoveInto for the
 * rename, while RemoveOtherPackages finds what to delete through ListFolder and HasSuffix. No
 * state is kept between calls.
 */
#include "Files.h"

#include "platform/catalog/Checksums.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace pack {

std::string At(const fs::path& _file, std::string_view _problem) {
    return _file.string() + ": " + std::string(_problem);
}

namespace {

std::string NotJson(const std::exception& _error) {
    // nlohmann's texts start with "[json.exception.parse_error.101] "; the rest is the news.
    std::string_view text = _error.what();
    // Searching backwards from position 0 can match at the start alone, so this is a starts-with
    // test; text without the tag passes through whole.
    if (size_t end = text.find("] "); text.rfind("[json.exception.", 0) == 0 && end != std::string_view::npos)
        text.remove_prefix(end + 2);
    return "not JSON: " + std::string(text);
}

} // namespace

engine::Result<nlohmann::json> ParseJson(std::string_view _text) {
    try {
        return engine::Result<nlohmann::json>::Success(nlohmann::json::parse(_text.begin(), _text.end()));
    } catch (const nlohmann::json::parse_error& e) {
        return engine::Result<nlohmann::json>::Failure(NotJson(e));
    }
}

engine::Result<nlohmann::json> ReadJson(const fs::path& _file) {
    auto text = ReadText(_file);
    if (!text) return engine::Result<nlohmann::json>::Failure(text.Error());
    auto document = ParseJson(text.Value());
    if (!document) return engine::Result<nlohmann::json>::Failure(At(_file, document.Error()));
    return document;
}

engine::Result<std::vector<std::uint8_t>> ReadBytes(const fs::path& _file) {
    using R = engine::Result<std::vector<std::uint8_t>>;
    std::error_code error;
    // A folder also fails here, with the same message as a missing path; an empty file passes and
    // gives an empty vector.
    if (!fs::is_regular_file(_file, error)) return R::Failure(At(_file, "no such file"));
    std::ifstream in(_file, std::ios::binary);
    if (!in) return R::Failure(At(_file, "cannot be opened"));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return R::Failure(At(_file, "cannot be read"));
    return R::Success(std::move(bytes));
}

engine::Result<std::string> ReadText(const fs::path& _file) {
    auto bytes = ReadBytes(_file);
    if (!bytes) return engine::Result<std::string>::Failure(bytes.Error());
    return engine::Result<std::string>::Success(std::string(bytes->begin(), bytes->end()));
}

engine::Result<void> WriteAtomically(const fs::path& _file, std::string_view _bytes) {
    using R = engine::Result<void>;
    std::error_code error;
    fs::create_directories(_file.parent_path(), error);
    if (error) return R::Failure(At(_file.parent_path(), "cannot create the folder: " + error.message()));
    const fs::path temporary = _file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(_bytes.data(), static_cast<std::streamsize>(_bytes.size()));
        // Pushes buffered bytes out now, so that a full disk shows up in the stream state tested
        // next and not after the rename.
        out.flush();
        if (!out) {
            fs::remove(temporary, error);
            return R::Failure(At(_file, "cannot be written"));
        }
    }
    // The stream is closed by the end of the block above; Windows would refuse to rename a file
    // that is still open.
    return MoveInto(temporary, _file);
}

engine::Result<void> MoveInto(const fs::path& _from, const fs::path& _to) {
    std::error_code error;
    fs::rename(_from, _to, error);
    if (error) {
        // A second code keeps the rename's own error intact for the message below while the
        // temporary file is cleaned up.
        std::error_code ignored;
        fs::remove(_from, ignored);
        return engine::Result<void>::Failure(At(_to, "cannot be written: " + error.message()));
    }
    return engine::Result<void>::Success();
}

engine::Result<std::vector<fs::path>> ListFolder(const fs::path& _folder) {
    using R = engine::Result<std::vector<fs::path>>;
    std::error_code error;
    std::vector<fs::path> entries;
    // The error_code overloads report through error instead of throwing, and a failure part way
    // ends the loop, so a partial list is never returned as a success. Subfolders are listed like
    // files.
    for (fs::directory_iterator it(_folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().front() != '.') entries.push_back(it->path());
    if (error) return R::Failure(At(_folder, "cannot be listed: " + error.message()));
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    return R::Success(std::move(entries));
}

void RemoveOtherPackages(const fs::path& _folder, std::string_view _name, std::string_view _keep) {
    auto entries = ListFolder(_folder);
    // Cleanup is best effort: a folder that cannot be listed, or a file that cannot be removed, is
    // passed over silently.
    if (!entries) return;
    const std::string prefix = std::string(_name) + "-";
    for (const auto& entry : entries.Value()) {
        const std::string name = entry.filename().string();
        // The 12 is 8 hex digits plus ".zip": for _name "demo", "demo-1a2b3c4d.zip" has 5 + 12 =
        // 17 characters and matches, while "demo-extra-1a2b3c4d.zip" is too long and stays, being
        // another project's package.
        const bool package = name.size() == prefix.size() + 12 && name.rfind(prefix, 0) == 0 && HasSuffix(entry, ".zip") &&
                             catalog::IsHexDigits(std::string_view(name).substr(prefix.size(), 8), 8);
        // Temporary files go whatever their prefix, so this must not run while a write into
        // _folder still awaits its rename.
        if ((package && name != _keep) || HasSuffix(entry, ".tmp")) {
            std::error_code ignored;
            fs::remove(entry, ignored);
        }
    }
}

std::string LowerExtension(const fs::path& _file) {
    std::string extension = _file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool HasSuffix(const fs::path& _file, std::string_view _suffix) {
    const std::string name = _file.filename().string();
    // Strictly longer: a file named just ".zip" does not count as having that suffix, so
    // StripSuffix cannot reduce a name to nothing.
    return name.size() > _suffix.size() && name.compare(name.size() - _suffix.size(), _suffix.size(), _suffix) == 0;
}

std::string StripSuffix(const fs::path& _file, std::string_view _suffix) {
    const std::string name = _file.filename().string();
    return HasSuffix(_file, _suffix) ? name.substr(0, name.size() - _suffix.size()) : name;
}

} // namespace pack
