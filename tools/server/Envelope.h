#pragma once
// Envelope: every product API reply is the JSON object {"code", "msg", "data"} sent with
// HTTP status 200 (the viewer ignores non-success statuses altogether, so an API-level
// failure travels in "code"). These helpers write it into a cpp-httplib response.
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace httplib {
struct Response;
}

namespace tessel_server {

enum class ReplyCode : int {
    Ok = 0,
    NoProjectForPicture = 30100,  // the one code the viewer interprets
    BadParameter = 40001,         // a missing or invalid parameter; msg names it
    InvalidPassport = 40100,      // a non-empty passport that is not a valid token of ours
    NotFound = 40400,             // e.g. an unknown operate_id
    ServerError = 50000,
};

// data may be any JSON object; an error reply carries an empty object.
void Reply(httplib::Response& _response, const nlohmann::ordered_json& _data);
void ReplyError(httplib::Response& _response, ReplyCode _code, const std::string& _msg);

} // namespace tessel_server
