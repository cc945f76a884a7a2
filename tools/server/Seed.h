#pragma once
// Seed: the catalog a tessel-server database is filled from (projects, ads, versions and the
// picture-to-project bindings), parsed and validated in one go. Parse() refuses a file with
// a message that names the offending entry ("projects[1] (dino): ..."), so nothing is
// written from a half-valid file. URL fields are kept as written: a relative path is
// resolved against the content base URL when a reply is built, an absolute URL is kept.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Result.h"

namespace tessel_server {

// The reply languages; every localized text of a seed has both.
inline constexpr const char* kLanguages[] = {"zh-cn", "en"};
bool IsLanguage(std::string_view _lang);

using LocalizedText = std::map<std::string, std::string>;  // language -> text

struct SeedResource {
    std::string Json;        // content catalog
    std::string Bundle;      // content package
    std::string Hash;
    std::string BundleSize;  // display text, e.g. "2.4 MB"
};

struct SeedProject {
    int ProjectId = 0;
    int OperateId = 0;
    std::string ProjectName;
    int ViewNum = 0;
    LocalizedText Title, ListSummary, DetailContent;
    std::string ListImage, DetailVideo;
    std::vector<std::string> DetailImages, RecognizeImages;
    std::optional<SeedResource> Android, Ios;  // absent: no content for that platform
};

struct SeedAd {
    int Id = 0;
    std::string Position;  // "camera" or "ar_square"
    LocalizedText Title;
    std::string DataType;  // "operate", "h5" or "none"
    std::string DataId, Image, StartTime, EndTime;
};

struct SeedVersion {
    std::string Platform;  // "Android" or "iOS"
    int Build = 0;
    std::string Version;
    uint32_t Type = 1;     // 1 optional, 2 forced
    LocalizedText Title, Content;
};

struct SeedPicture {
    std::string Name;     // picture name as the recognizer reports it
    std::string Project;  // project_name of the bound project
};

struct SeedData {
    std::string Avatar;  // default avatar image of signed-in users
    std::vector<SeedProject> Projects;
    std::vector<SeedAd> Ads;
    std::vector<SeedVersion> Versions;
    std::vector<SeedPicture> Pictures;

    // _source names the file in error messages.
    static engine::Result<SeedData> Parse(std::string_view _text, std::string_view _source);
    static engine::Result<SeedData> Load(const std::string& _path);
};

} // namespace tessel_server
