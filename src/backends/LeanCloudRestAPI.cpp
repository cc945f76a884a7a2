/*
 * Looks up one record by its identifier and hands the outcome to the callbacks of the request the
 * command was built with. ExecuteQuery takes its address from QueryUrl, adds the credentials read
 * from the settings and passes the request to the base class's Send. The completion logs the reply
 * and ends in DeliverFirstRecord.
 */
#include "backends/LeanCloudRestAPI.h"

#include <utility>

#include "backends/detail/PercentEncoding.h"
#include "backends/detail/QueryReply.h"
#include "platform/settings/Settings.h"

namespace SQLModule::Runtime {

namespace {

constexpr const char* kCommand = "LeanCloudRestAPI";
constexpr const char* kBaseUrlKey = "LeanCloudBaseUrl";

// The where condition; the codec writes it compact and escapes the identifier as JSON text.
struct WhereAppUniqueId {
    std::string AppUniqueId;
};
TESSEL_JSON_RECORD(WhereAppUniqueId, AppUniqueId)

} // namespace

LeanCloudRestAPI::LeanCloudRestAPI(ARExperienceRequest _arExperience) : arExperience(std::move(_arExperience)) {}

std::string LeanCloudRestAPI::BaseUrl() { return settings::Settings::Current().Get(kBaseUrlKey); }
std::string LeanCloudRestAPI::AppId() { return settings::Settings::Current().Get("LeanCloudAppId"); }
std::string LeanCloudRestAPI::AppKey() { return settings::Settings::Current().Get("LeanCloudAppKey"); }

std::string LeanCloudRestAPI::QueryUrl(const std::string& _appUniqueId)
{
    const std::string where = json::Encode(WhereAppUniqueId{_appUniqueId});
    // RequireAddress throws on an unusable base address, so ExecuteQuery then creates no request.
    // For the identifier a1 the encoded value is %7B%22AppUniqueId%22%3A%22a1%22%7D.
    return detail::RequireAddress(kCommand, kBaseUrlKey) + "/1.1/classes/AppDataOfServerResponse?where=" +
           detail::PercentEncode(where);
}

void LeanCloudRestAPI::ExecuteQuery()
{
    auto request = http::Request::Create(http::Method::Get, QueryUrl(arExperience.AppUniqueId));
    request->AddHeader("X-LC-Id", AppId());
    request->AddHeader("X-LC-Key", AppKey());
    request->AddHeader("Content-Type", "application/json");
    Send(std::move(request), [this](const http::WebResult& _result) {
        if (!_result.Error.empty()) engine::Log::Info(_result.Error);
        engine::Log::Info(_result.Body);
        // Comes last, since a callback may destroy this command and no member may be touched after
        // that.
        detail::DeliverFirstRecord(_result, arExperience, kCommand);
    });
}

} // namespace SQLModule::Runtime
