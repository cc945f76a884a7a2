#include "Envelope.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace tessel_server {
namespace {

void Write(httplib::Response& _response, ReplyCode _code, const std::string& _msg, const nlohmann::ordered_json& _data) {
    nlohmann::ordered_json envelope = {{"code", int(_code)}, {"msg", _msg}, {"data", _data}};
    _response.status = 200;
    // A reply is always written: text that is not UTF-8 goes out as U+FFFD.
    _response.set_content(envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                          "application/json; charset=utf-8");
}

} // namespace

void Reply(httplib::Response& _response, const nlohmann::ordered_json& _data) { Write(_response, ReplyCode::Ok, "ok", _data); }

void ReplyError(httplib::Response& _response, ReplyCode _code, const std::string& _msg) {
    Write(_response, _code, _msg, nlohmann::ordered_json::object());
}

} // namespace tessel_server
