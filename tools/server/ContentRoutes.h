#pragma once
// ContentRoutes: static files of the --content folder under "/content/..." (catalogs,
// packages, the picture library, images). GET and HEAD; a path that leaves the folder
// ("..", a link pointing outside) is refused with 404 like a missing file. Without a
// content folder nothing is routed. Thread-safe.
#include <httplib.h>

#include <filesystem>

#include "Faults.h"

namespace tessel_server {

class ContentRoutes {
public:
    static void Register(httplib::Server& _server, const std::filesystem::path& _folder, Faults& _faults);
    // The file for a request path below the folder, or empty when it is missing or outside.
    static std::filesystem::path Resolve(const std::filesystem::path& _folder, const std::string& _relative);
};

} // namespace tessel_server
