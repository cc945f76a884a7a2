/*
 * Sends one form POST per query and sorts the reply into a callback. ExecuteQuery resolves the
 * address, fills the form and passes the request to Send; the result comes back to OnReply, which
 * separates a request error, an unreadable reply, a reply without a record and a record.
 */
#include "backends/CustomRestAPI.h"

#include <utility>

#include "backends/detail/QueryReply.h"
#include "platform/settings/Settings.h"

namespace SQLModule::Runtime {

namespace {
constexpr const char* kCommand = "CustomRestAPI";
constexpr const char* kGatewayKey = "RestAPIGateway";
} // namespace

CustomRestAPI::CustomRestAPI(std::string _queryCondition) : queryCondition(std::move(_queryCondition)) {}

std::string CustomRestAPI::RestAPIGateway() { return settings::Settings::Current().Get(kGatewayKey); }

void CustomRestAPI::ExecuteQuery()
{
    // The address is resolved while the arguments are built, so a bad setting throws before there
    // is a request to send.
    auto request = http::Request::Create(http::Method::Post, detail::RequireAddress(kCommand, kGatewayKey));
    request->AddField("action", "getapp");
    request->AddField("appUniqueId", queryCondition);
    request->AddField("appName", queryCondition);
    Send(std::move(request), [this](const http::WebResult& _result) { OnReply(_result); });
}

void CustomRestAPI::OnReply(const http::WebResult& _result)
{
    if (!_result.Ok()) {
        OnRequestFailedCallback(_result.Error);
        return;
    }
    auto reply = detail::DecodeReply<AppDataOfServerResponse>(_result.Body, kCommand);
    // Unreadable is not the same as empty: only a reply that decoded but holds no record reaches
    // the failure callback below.
    if (!reply.Readable) return;
    if (reply.Value)
        OnRequestSucceededCallback(std::vector<AppDataOfServerResponse>{std::move(*reply.Value)});
    else
        OnRequestFailedCallback(detail::kNullRecord);
}

} // namespace SQLModule::Runtime
