#pragma once
// Reply of "/api/getProjectDetail". json of a resource is the content catalog's URL for the
// platform; empty means no content for it.
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace Kiln_UIFramework::Runtime::Common::Data {

struct AndroidResource {
    std::string bundle_size;  // display text, shown unchanged
    std::string hash;
    std::string json;
    std::string bundle;
};
TESSEL_JSON_RECORD(AndroidResource, bundle_size, hash, json, bundle)

struct IosResource {
    std::string bundle_size;
    std::string hash;
    std::string json;
    std::string bundle;
};
TESSEL_JSON_RECORD(IosResource, bundle_size, hash, json, bundle)

struct DetailData {
    int operate_id = 0;
    std::string title;
    std::string project_name;
    std::string detail_video;  // empty when there is none
    std::vector<std::string> detail_images;
    std::string detail_content;
    std::vector<std::string> recognize_images;
    int view_num = 0;
    int project_id = 0;
    AndroidResource android_resource;
    IosResource ios_resource;
};
TESSEL_JSON_RECORD(DetailData, operate_id, title, project_name, detail_video, detail_images, detail_content,
                   recognize_images, view_num, project_id, android_resource, ios_resource)

struct ARExperienceDetailData {
    int code = 0;
    std::string msg;
    DetailData data;
};
TESSEL_JSON_RECORD(ARExperienceDetailData, code, msg, data)

} // namespace Kiln_UIFramework::Runtime::Common::Data
