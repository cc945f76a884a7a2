#pragma once
// Reply of "/api/recognizeProject". code 30100: no project belongs to the submitted image.
#include <string>

#include "platform/json/Record.h"

namespace Networking::ClientRequest::Data {

// Envelope code of a picture that no project is bound to.
inline constexpr int NoProjectForImage = 30100;

struct AndroidResource {
    std::string hash;
    std::string json;  // content catalog URL
    std::string bundle;
};
TESSEL_JSON_RECORD(AndroidResource, hash, json, bundle)

struct IosResource {
    std::string hash;
    std::string json;
    std::string bundle;
};
TESSEL_JSON_RECORD(IosResource, hash, json, bundle)

struct ProjectData {
    int project_id = 0;
    std::string project_name;
    AndroidResource android_resource;
    IosResource ios_resource;
};
TESSEL_JSON_RECORD(ProjectData, project_id, project_name, android_resource, ios_resource)

struct ImageRecognizeData {
    ProjectData project;
};
TESSEL_JSON_RECORD(ImageRecognizeData, project)

struct ImageRecognizeResult {
    int code = 0;
    std::string msg;
    ImageRecognizeData data;
};
TESSEL_JSON_RECORD(ImageRecognizeResult, code, msg, data)

} // namespace Networking::ClientRequest::Data
