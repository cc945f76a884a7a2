#pragma once
// LeanCloudRestAPI: a LeanCloud class query on the class AppDataOfServerResponse filtered on
// its column AppUniqueId: GET <LeanCloudBaseUrl>/1.1/classes/AppDataOfServerResponse?where=
// {"AppUniqueId":"<identifier>"}, with the headers "X-LC-Id" (setting LeanCloudAppId),
// "X-LC-Key" (setting LeanCloudAppKey, a credential: never logged) and "Content-Type"
// "application/json". The where value is JSON with the identifier escaped as a JSON string,
// then percent-encoded as a query value, so no identifier changes which query is read. The
// reply's error text and body go to the information log; then, as FirebaseRestAPI: the first
// of its `results` to the request's SucceededCallback, a request error's text or
// "AppDataOfServerResponse is null!" to its FailedCallback, an undecodable reply only to the
// log. See QueryServerCommand.h for threading and lifetime.
#include <string>

#include "backends/ARExperienceRequest.h"
#include "backends/QueryServerCommand.h"

namespace SQLModule::Runtime {

class LeanCloudRestAPI : public QueryServerCommand {
public:
    explicit LeanCloudRestAPI(ARExperienceRequest _arExperience);

    // The settings, read at each call: the REST root without a trailing "/", the application
    // id (33 characters: 24 letters and digits, "-", an 8-letter region suffix) and key.
    static std::string BaseUrl();
    static std::string AppId();
    static std::string AppKey();
    // The query address for _appUniqueId.
    static std::string QueryUrl(const std::string& _appUniqueId);

    // Throws std::invalid_argument, before anything is sent, when LeanCloudBaseUrl is not an
    // absolute http or https URL.
    void ExecuteQuery() override;

private:
    ARExperienceRequest arExperience;
};

} // namespace SQLModule::Runtime
