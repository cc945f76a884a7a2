/*
 * Serves files out of one folder and lets a client keep its copy for as long as the file is
 * unchanged. Register installs a single GET handler that passes the captured part of the URL to
 * Resolve, which turns it into a checked real path or an empty one. The handler then compares
 * validators and reads the file only if the client's copy differs. The handler keeps its own copy
 * of the folder path, so it shares no mutable state between requests.
 */
#include "ContentRoutes.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tessel_server {
namespace {

struct MimeType {
    std::string_view Extension;
    const char* Type;
};

constexpr MimeType kMimeTypes[] = {
    {".json", "application/json; charset=utf-8"},
    {".zip", "application/zip"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".mp4", "video/mp4"},
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
};

// The extension is lower-cased first, so "Photo.PNG" matches ".png"; table entries therefore have
// to be lower case and include the dot.
const char* TypeOf(const std::filesystem::path& _file) {
    std::string extension = _file.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const MimeType& m : kMimeTypes)
        if (m.Extension == extension) return m.Type;
    return "application/octet-stream";
}

// A strong validator from the file's size and modification time: cheap for large packages,
// and it changes whenever a publish rewrites the file.
std::string ETagOf(const std::filesystem::path& _file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(_file, error);
    const auto stamp = std::filesystem::last_write_time(_file, error).time_since_epoch().count();
    std::ostringstream tag;
    // std::hex stays in force for the stamp too, so a 4096-byte file gives a tag starting with
    // "1000-.
    tag << '"' << std::hex << size << '-' << stamp << '"';
    return tag.str();
}

void NotFound(httplib::Response& _response) {
    _response.status = 404;
    _response.set_content("not found\n", "text/plain; charset=utf-8");
}

} // namespace

std::filesystem::path ContentRoutes::Resolve(const std::filesystem::path& _folder, const std::string& _relative) {
    namespace fs = std::filesystem;
    if (_relative.empty() || _relative.find('\0') != std::string::npos) return {};
    // Normalizing folds inner ".." steps, so "a/../b" becomes "b" while "a/../../b" becomes
    // "../b"; checking the first component is then enough.
    fs::path relative = fs::path(_relative).lexically_normal();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") return {};
    std::error_code error;
    fs::path root = fs::canonical(_folder, error);
    if (error) return {};
    fs::path file = fs::canonical(root / relative, error);
    if (error || !fs::is_regular_file(file, error)) return {};
    // Links may point anywhere; only what lies inside the folder is served.
    auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // The comparison goes by path component, not by character, so with a root of /srv/content the
    // file /srv/content2/x does not count as inside.
    if (rootEnd != root.end()) return {};
    return file;
}

void ContentRoutes::Register(httplib::Server& _server, const std::filesystem::path& _folder, Faults& _faults) {
    if (_folder.empty()) return;
    auto handler = _faults.Wrap([folder = _folder](const httplib::Request& _request, httplib::Response& _response) {
        std::filesystem::path file = Resolve(folder, _request.matches[1].str());
        if (file.empty()) return NotFound(_response);
        const std::string etag = ETagOf(file);
        _response.set_header("ETag", etag);
        _response.set_header("Cache-Control", "no-cache");  // revalidate: content is republished in place
        // This is an exact match on the whole header; a list of tags or a weak "W/" form falls
        // through to a full reply.
        if (_request.get_header_value("If-None-Match") == etag) {
            _response.status = 304;
            return;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) return NotFound(_response);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        _response.set_content(bytes.str(), TypeOf(file));
    });
    std::string pattern = _faults.Route("/content/(.+)");
    _server.Get(pattern, handler);
}

} // namespace tessel_server
