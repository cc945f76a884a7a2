#pragma once
// The records of the cloud image-search exchange of ImageRecognizeBaidu: the token reply, the
// search reply and the entry description stored with each picture (itself JSON text in
// ResultItem::brief).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

struct TokeResult {
    std::string refresh_token;
    int32_t expires_in = 0;
    std::string scope;
    std::string session_key;
    std::string access_token;
    std::string session_secret;
};
TESSEL_JSON_RECORD(TokeResult, refresh_token, expires_in, scope, session_key, access_token, session_secret)

struct ResultItem {
    double score = 0.0;
    std::string brief;
    std::string cont_sign;
};
TESSEL_JSON_RECORD(ResultItem, score, brief, cont_sign)

// The search reply.
struct ImageRequest {
    std::string has_more;
    int32_t log_id = 0;
    int32_t result_num = 0;
    std::vector<ResultItem> result;
};
TESSEL_JSON_RECORD(ImageRequest, has_more, log_id, result_num, result)

struct ImageBrief {
    std::string appName;
    std::string appUniqueId;
    std::string appStatus;
};
TESSEL_JSON_RECORD(ImageBrief, appName, appUniqueId, appStatus)

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
