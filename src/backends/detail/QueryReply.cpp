/*
 * Checks a store's address before a query and turns the finished reply into at most one callback.
 * DeliverFirstRecord settles request errors first, then decodes the body through DecodeReply,
 * which uses HoldsNothing and LogUndecodable.
 */
#include "backends/detail/QueryReply.h"

#include <algorithm>
#include <stdexcept>

#include "backends/AllApps.h"
#include "platform/net/Url.h"
#include "platform/settings/Settings.h"

namespace SQLModule::Runtime::detail {

bool HoldsNothing(std::string_view _body)
{
    // An empty body counts as holding nothing too, as all_of is true over an empty range.
    return std::all_of(_body.begin(), _body.end(), [](char _c) { return _c == ' ' || _c == '\t' || _c == '\r' || _c == '\n'; });
}

void LogUndecodable(std::string_view _command, const std::string& _error)
{
    engine::Log::Error(std::string(_command) + ": cannot decode the reply: " + _error);
}

std::string RequireAddress(std::string_view _command, std::string_view _settingKey)
{
    std::string address = settings::Settings::Current().Get(_settingKey);
    if (!http::OriginOf(address))
        throw std::invalid_argument(std::string(_command) + ": the setting " + std::string(_settingKey) +
                                    (address.empty() ? " is not set" : " is not an absolute http or https URL"));
    return address;
}

void DeliverFirstRecord(const http::WebResult& _result, ARExperienceRequest _request, std::string_view _command)
{
    if (!_result.Ok()) {
        if (_request.FailedCallback) _request.FailedCallback(_result.Error);
        return;
    }
    DecodedReply<AllApps> reply = DecodeReply<AllApps>(_result.Body, _command);
    // DecodeReply has already logged the error; neither callback is called.
    if (!reply.Readable) return;
    // A blank or null body has no Value and ends as a failure, just like an empty results list.
    if (reply.Value && !reply.Value->results.empty()) {
        if (_request.SucceededCallback) _request.SucceededCallback(reply.Value->results.front());
    } else if (_request.FailedCallback) {
        _request.FailedCallback(kNullRecord);
    }
}

} // namespace SQLModule::Runtime::detail
