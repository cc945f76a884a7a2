#include "AnalyticsRoutes.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "Database.h"
#include "Envelope.h"
#include "Passport.h"
#include "Utf8.h"
#include "platform/engine/Log.h"

namespace tessel_server {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The form's fields in the order sent. cpp-httplib's parameter map drops a field that
// repeats an earlier one with the same value, which a batch of events does by design, so
// the body is split here and only the decoding is left to the library.
Fields FormFields(const httplib::Request& _request) {
    Fields fields;
    if (_request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
        for (const auto& [key, value] : _request.params) fields.emplace_back(key, value);
        return fields;
    }
    std::string_view body = _request.body;
    while (!body.empty()) {
        size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string key(pair.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        fields.emplace_back(httplib::detail::decode_url(key, true), httplib::detail::decode_url(value, true));
    }
    return fields;
}

void Behavior(const ServerContext& _ctx, const httplib::Request& _request, httplib::Response& _response) {
    AnalyticsBatch batch;
    batch.ReceivedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
    // Each "event" opens an event; the "event_value" after it completes that event.
    bool open = false;
    Fields fields = FormFields(_request);
    for (const auto& [key, value] : fields)
        if (!IsUtf8(key) || !IsUtf8(value))
            return ReplyError(_response, ReplyCode::BadParameter,
                              IsUtf8(key) ? "parameter " + key + " is not UTF-8 text" : "a parameter name is not UTF-8 text");
    for (auto& [key, value] : fields) {
        if (key == "platform") batch.Platform = std::move(value);
        else if (key == "device") batch.Device = std::move(value);
        else if (key == "project_id") batch.ProjectId = std::move(value);
        else if (key == "event") {
            if (open) return ReplyError(_response, ReplyCode::BadParameter, "every event needs one event_value");
            batch.Events.push_back({std::move(value), {}});
            open = true;
        } else if (key == "event_value") {
            if (!open) return ReplyError(_response, ReplyCode::BadParameter, "event_value without an event before it");
            batch.Events.back().Value = std::move(value);
            open = false;
        }
    }
    if (batch.Events.empty()) return ReplyError(_response, ReplyCode::BadParameter, "missing event");
    if (open) return ReplyError(_response, ReplyCode::BadParameter, "every event needs one event_value");

    // The user is recorded when the token is valid; an event is never refused for its token.
    Passport::Checked caller = _ctx.Passports.Check(_request.get_header_value("passport"), int64_t(std::time(nullptr)));
    if (caller.Outcome == Passport::State::Valid) batch.UserId = caller.UserId;

    try {
        int64_t number = _ctx.Db.StoreEvents(batch);
        Reply(_response, {{"batch", number}, {"stored", batch.Events.size()}});
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("tessel-server: /api/behavior: ") + error.what());
        ReplyError(_response, ReplyCode::ServerError, "server error");
    }
}

} // namespace

void AnalyticsRoutes::Register(httplib::Server& _server, const ServerContext& _context, Faults& _faults) {
    _server.Post(_faults.Route("/api/behavior"), _faults.Wrap([&_context](const httplib::Request& _request, httplib::Response& _response) {
        Behavior(_context, _request, _response);
    }));
}

} // namespace tessel_server
