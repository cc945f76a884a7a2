#pragma once
// FirebaseRestAPI: reads the node named by the request's identifier from a Firebase Realtime
// Database over its REST form: GET <FirebaseBaseUrl><identifier>.json. The identifier is one
// percent-encoded path segment, so no identifier ("a/b", "a?b", "a#b", ...) reaches another
// node; a base URL without its trailing "/" gets one. The node is read as AllApps: the first
// of its `results` goes to the request's SucceededCallback; a request error goes to its
// FailedCallback with the error text, and a node without records (a missing node reads as
// null) as "AppDataOfServerResponse is null!". A reply that cannot be decoded is logged, and
// no callback follows. See QueryServerCommand.h for threading and lifetime.
#include <string>

#include "backends/ARExperienceRequest.h"
#include "backends/QueryServerCommand.h"

namespace SQLModule::Runtime {

class FirebaseRestAPI : public QueryServerCommand {
public:
    explicit FirebaseRestAPI(ARExperienceRequest _arExperience);

    // The setting "FirebaseBaseUrl" (the database's REST root, ending in "/"), read at each call.
    static std::string BaseUrl();
    // The address of the node that holds _appUniqueId's records.
    static std::string NodeUrl(const std::string& _appUniqueId);

    // Throws std::invalid_argument, before anything is sent, when FirebaseBaseUrl is not an
    // absolute http or https URL.
    void ExecuteQuery() override;

private:
    ARExperienceRequest arExperience;
};

} // namespace SQLModule::Runtime
