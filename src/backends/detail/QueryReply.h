#pragma once
// What the query commands share about a store's reply: the failure text of an empty result,
// decoding a body that may hold no record, the settings check, and the delivery of the first
// record of a query reply. Main thread.
#include <optional>
#include <string>
#include <string_view>

#include "backends/ARExperienceRequest.h"
#include "platform/engine/Log.h"
#include "platform/json/Codec.h"
#include "platform/net/WebRequest.h"

namespace SQLModule::Runtime::detail {

inline constexpr const char* kNullRecord = "AppDataOfServerResponse is null!";

// The body decoded as T. Readable and no value: the body holds nothing (empty, blanks or
// JSON null). Not readable: not JSON, or not of T's shape; the decoding error is logged
// (error level) with the command's name.
template <class T>
struct DecodedReply {
    bool Readable = false;
    std::optional<T> Value;
};

bool HoldsNothing(std::string_view _body);
void LogUndecodable(std::string_view _command, const std::string& _error);

template <class T>
DecodedReply<T> DecodeReply(std::string_view _body, std::string_view _command)
{
    if (HoldsNothing(_body)) return {true, std::nullopt};
    auto document = json::Value::Parse(_body);
    if (!document) {
        LogUndecodable(_command, document.Error());
        return {};
    }
    if (document->IsNull()) return {true, std::nullopt};
    auto decoded = json::Decode<T>(document.Value());
    if (!decoded) {
        LogUndecodable(_command, decoded.Error());
        return {};
    }
    return {true, std::move(decoded).Value()};
}

// The setting that names a store's address, read now. Throws std::invalid_argument naming
// the command and the setting (never its value) when it is not an absolute http or https URL.
std::string RequireAddress(std::string_view _command, std::string_view _settingKey);

// The end of a Firebase or LeanCloud query: a request error goes to FailedCallback with its
// text; a reply whose `results` hold a record delivers the first to SucceededCallback; an
// empty result goes to FailedCallback as kNullRecord; an unreadable body is only logged.
// _request is a copy: a callback may destroy the command that holds the original.
void DeliverFirstRecord(const http::WebResult& _result, ARExperienceRequest _request, std::string_view _command);

} // namespace SQLModule::Runtime::detail
