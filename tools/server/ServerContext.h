#pragma once
// ServerContext: what the route tables share — the database, the passport signer and the
// content base URL. Owned by TesselServer and outlives every request.
#include <string>

namespace tessel_server {

class Database;
class Passport;

struct ServerContext {
    Database& Db;
    const Passport& Passports;
    std::string ContentBaseUrl;  // no trailing slash

    // A seed URL as sent in replies: absolute URLs unchanged, relative paths under the
    // content base, empty stays empty (no video, no content for a platform).
    std::string ContentUrl(const std::string& _path) const {
        if (_path.empty() || _path.find("://") != std::string::npos) return _path;
        size_t start = _path.find_first_not_of('/');
        return ContentBaseUrl + "/" + (start == std::string::npos ? std::string() : _path.substr(start));
    }
};

} // namespace tessel_server
