#pragma once
// CustomRestAPI: looks an app record up through the custom cloud-function endpoint, the
// setting "RestAPIGateway" (its path is "/2016-08-15/proxy/Tessel-Services/dashboard/"). Each
// ExecuteQuery() POSTs the form action=getapp, appUniqueId=<query>, appName=<query> and reports
// through the base events: RequestSucceededCallback with a list of the one record the reply
// holds, RequestFailedCallback with the request's error text, or "AppDataOfServerResponse is
// null!" when the reply holds no record. A reply that cannot be decoded is logged, and no
// callback follows. See QueryServerCommand.h for threading and lifetime.
#include <string>

#include "backends/QueryServerCommand.h"

namespace SQLModule::Runtime {

class CustomRestAPI : public QueryServerCommand {
public:
    explicit CustomRestAPI(std::string _queryCondition);

    // The setting "RestAPIGateway", read at each call.
    static std::string RestAPIGateway();

    // Throws std::invalid_argument, before anything is sent, when RestAPIGateway is not an
    // absolute http or https URL.
    void ExecuteQuery() override;

private:
    void OnReply(const http::WebResult& _result);

    std::string queryCondition;
};

} // namespace SQLModule::Runtime
