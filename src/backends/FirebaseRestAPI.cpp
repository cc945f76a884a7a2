/*
 * Turns a query into one GET. NodeUrl joins the base address from the settings and the encoded
 * identifier; the reply goes to the shared DeliverFirstRecord, which picks the callback from the
 * command's own copy of the request.
 */
#include "backends/FirebaseRestAPI.h"

#include <utility>

#include "backends/detail/PercentEncoding.h"
#include "backends/detail/QueryReply.h"
#include "platform/settings/Settings.h"

namespace SQLModule::Runtime {

namespace {
constexpr const char* kCommand = "FirebaseRestAPI";
constexpr const char* kBaseUrlKey = "FirebaseBaseUrl";
} // namespace

FirebaseRestAPI::FirebaseRestAPI(ARExperienceRequest _arExperience) : arExperience(std::move(_arExperience)) {}

std::string FirebaseRestAPI::BaseUrl() { return settings::Settings::Current().Get(kBaseUrlKey); }

std::string FirebaseRestAPI::NodeUrl(const std::string& _appUniqueId)
{
    // Throws on an unusable setting, so url is not empty and back() below is valid.
    std::string url = detail::RequireAddress(kCommand, kBaseUrlKey);
    // Without it the identifier would continue the root's last segment, or the host.
    if (url.back() != '/') url += '/';
    return url + detail::PercentEncode(_appUniqueId) + ".json";
}

void FirebaseRestAPI::ExecuteQuery()
{
    auto request = http::Request::Create(http::Method::Get, NodeUrl(arExperience.AppUniqueId));
    // The copy is read through `this` when the reply arrives, not when the query is sent.
    Send(std::move(request), [this](const http::WebResult& _result) { detail::DeliverFirstRecord(_result, arExperience, kCommand); });
}

} // namespace SQLModule::Runtime
