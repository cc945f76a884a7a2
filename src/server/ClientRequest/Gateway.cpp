/*
 * Builds addresses by plain concatenation, adding no slash and escaping nothing. API addresses
 * depend on one setting, page addresses on another setting and the stored language. Nothing is
 * cached, so a changed setting shows in the next address built, while one already handed out stays
 * as it was.
 */
#include "server/ClientRequest/Gateway.h"

#include "platform/settings/Settings.h"
#include "server/ClientRequest/LocalCookies.h"

namespace Networking::Runtime::ClientRequest {

std::string Gateway::BaseUrl() { return settings::Settings::Current().Get("BaseUrl"); }
std::string Gateway::BasePageUrl() { return settings::Settings::Current().Get("BasePageUrl"); }

std::string Gateway::SignInUrl() { return BaseUrl() + "/api/login"; }
std::string Gateway::GetAdUrl() { return BaseUrl() + "/api/getAd"; }
std::string Gateway::ProjectList() { return BaseUrl() + "/api/projectList"; }
std::string Gateway::GetProjectDetail() { return BaseUrl() + "/api/getProjectDetail"; }
std::string Gateway::GetVersion() { return BaseUrl() + "/api/version"; }
std::string Gateway::GetRecognizeProject() { return BaseUrl() + "/api/recognizeProject"; }

std::string Gateway::DownloadPage()
{
    // The language follows the "#", so it belongs to the fragment, which browsers do not send to
    // the server.
    return BasePageUrl() + "/#/downpage?lang=" + LocalCookies::Language() + "&entrypoint=byapp";
}

std::string Gateway::ModifyUser() { return BasePageUrl() + "/#/?lang=" + LocalCookies::Language() + "&device="; }
std::string Gateway::Privacy() { return BasePageUrl() + "/#/privacy?lang=" + LocalCookies::Language(); }
std::string Gateway::About() { return BasePageUrl() + "/#/about?lang=" + LocalCookies::Language(); }

} // namespace Networking::Runtime::ClientRequest
