#pragma once
// AppDataOfServerResponse: one "app" record of a data store — an experience's per-platform
// content addresses, looked up by its unique identifier. JSON keys are the field names;
// a missing or null key keeps the default ("Empty" addresses, status "Dev"); unknown keys
// (a store's own bookkeeping, such as objectId) are ignored. Dates are ISO 8601 text
// (DateTime.h); nothing reads them. Plain data.
#include <string>

#include "backends/DateTime.h"
#include "platform/json/Record.h"

namespace SQLModule::Runtime {

struct AppDataOfServerResponse {
    int id = 0;
    std::string appName;
    std::string appiOSURL = "Empty";
    std::string appAndroidURL = "Empty";
    std::string status = "Dev";
    std::string appUniqueId;
    DateTime updatedAt;
    DateTime createdAt;
};
TESSEL_JSON_RECORD(AppDataOfServerResponse, id, appName, appiOSURL, appAndroidURL, status, appUniqueId, updatedAt,
                   createdAt)

} // namespace SQLModule::Runtime
