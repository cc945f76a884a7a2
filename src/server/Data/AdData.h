#pragma once
// Reply of "/api/getAd": the recommended item (position camera) or the banners of the
// experience list (position ar_square). Plain records; keys are the field names.
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace UI::RuntimeUI::Data {

struct ListItem {
    int id = 0;
    std::string title;
    std::string data_type;  // "operate", "h5", "none"; anything else does nothing
    std::string data_id;    // operation id (decimal text) or web address, per data_type
    std::string image;
    std::string start_time;
    std::string end_time;
};
TESSEL_JSON_RECORD(ListItem, id, title, data_type, data_id, image, start_time, end_time)

struct AdDataDetail {
    std::vector<ListItem> list;
};
TESSEL_JSON_RECORD(AdDataDetail, list)

struct AdData {
    int code = 0;
    std::string msg;
    AdDataDetail data;
};
TESSEL_JSON_RECORD(AdData, code, msg, data)

} // namespace UI::RuntimeUI::Data
