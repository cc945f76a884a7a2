/*
 * Keeps the requests a query command has sent, so that destroying the command aborts them and
 * mutes their completions through a shared token.
 */
#include "backends/QueryServerCommand.h"

#include <algorithm>
#include <utility>

namespace SQLModule::Runtime {

QueryServerCommand::QueryServerCommand() : alive(std::make_shared<int>(0)) {}

QueryServerCommand::~QueryServerCommand()
{
    // Expired before the aborts, so a completion run from inside Abort already finds the command
    // gone.
    alive.reset();
    for (const auto& request : inFlight) request->Abort();
}

void QueryServerCommand::OnRequestFailedCallback(const std::string& _msg)
{
    if (!RequestFailedCallback.IsEmpty()) RequestFailedCallback(_msg);
}

void QueryServerCommand::OnRequestSucceededCallback(const std::vector<AppDataOfServerResponse>& _arExperienceData)
{
    if (!RequestSucceededCallback.IsEmpty()) RequestSucceededCallback(_arExperienceData);
}

void QueryServerCommand::Send(std::shared_ptr<http::Request> _request, std::function<void(const http::WebResult&)> _done)
{
    // Finished requests are released here, at the next send, which keeps the list from growing.
    std::erase_if(inFlight, [](const auto& _sent) { return _sent->IsDone(); });
    inFlight.push_back(_request);
    std::weak_ptr<int> life = alive;
    http::WebRequest::Send(std::move(_request), [life, done = std::move(_done)](const http::WebResult& _result) {
        if (!life.expired()) done(_result);
    });
}

} // namespace SQLModule::Runtime
