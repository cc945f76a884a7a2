#pragma once
// AllApps: the shape of a query reply that may hold several app records,
// {"results": [record, ...]} (a LeanCloud class query answers this way). Plain data.
#include <vector>

#include "backends/AppDataOfServerResponse.h"
#include "platform/json/Record.h"

namespace SQLModule::Runtime {

struct AllApps {
    std::vector<AppDataOfServerResponse> results;
};
TESSEL_JSON_RECORD(AllApps, results)

} // namespace SQLModule::Runtime
