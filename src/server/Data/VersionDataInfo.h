#pragma once
// Reply of "/api/version". build greater than the stored "BuildVersion" means an update
// exists (0: none). type keeps whatever number the server sent; only Options and Force
// have a meaning.
#include <cstdint>
#include <string>

#include "platform/json/Record.h"

namespace Networking::ClientRequest::Data {

enum class UpdateType : uint32_t {
    Options = 1,  // optional: update or ignore
    Force = 2,    // forced: update only
};

struct VersionData {
    std::string title;
    int build = 0;
    UpdateType type{};  // 0 when the key is missing
    std::string content;
    std::string version;
};
TESSEL_JSON_RECORD(VersionData, title, build, type, content, version)

struct VersionDataInfo {
    int code = 0;
    std::string msg;
    VersionData data;
};
TESSEL_JSON_RECORD(VersionDataInfo, code, msg, data)

} // namespace Networking::ClientRequest::Data
