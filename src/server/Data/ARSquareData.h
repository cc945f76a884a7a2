/*
 * Describes the list reply as three nested records: an envelope with code and msg, a data object,
 * and its elements. Inner records come first because the outer ones hold them by value, and each
 * struct is followed by the line naming its JSON fields.
 */
#pragma once
// Reply of "/api/projectList": the experiences of the list, in display order.
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace Kiln_UIFramework::Runtime::Common::Data {

struct Element {
    int operate_id = 0;
    std::string title;
    std::string list_summary;
    int view_num = 0;
    std::string list_image;
    int project_id = 0;
};
TESSEL_JSON_RECORD(Element, operate_id, title, list_summary, view_num, list_image, project_id)

struct ElementData {
    std::vector<Element> list;
};
TESSEL_JSON_RECORD(ElementData, list)

struct ARSquareData {
    int code = 0;
    std::string msg;
    ElementData data;
};
TESSEL_JSON_RECORD(ARSquareData, code, msg, data)

} // namespace Kiln_UIFramework::Runtime::Common::Data
