#pragma once
// QueryServerCommand: the base of the data-store query commands. A command is built with
// what to look up; ExecuteQuery() sends one request per call and returns at once, and the
// answer arrives later on the main thread through exactly one callback (or none when that
// callback has no subscriber). Which callbacks a command uses — these two events or the
// callbacks of its ARExperienceRequest — is the derived command's choice.
// Threading: commands are created, executed and completed on the main thread; only the
// subscription to RequestFailedCallback and RequestSucceededCallback (engine::Event: the list
// is replaced by compare-and-swap) is safe from any thread.
// Lifetime: owned by its creator; not copyable. Destroying a command aborts what it has in
// flight, and no callback follows. A callback may destroy the command.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/AppDataOfServerResponse.h"
#include "platform/engine/Event.h"
#include "platform/net/WebRequest.h"

namespace SQLModule::Runtime {

class QueryServerCommand {
public:
    QueryServerCommand();
    virtual ~QueryServerCommand();
    QueryServerCommand(const QueryServerCommand&) = delete;
    QueryServerCommand& operator=(const QueryServerCommand&) = delete;

    virtual void ExecuteQuery() = 0;
    // Raise the matching event when it has subscribers.
    virtual void OnRequestFailedCallback(const std::string& _msg);
    virtual void OnRequestSucceededCallback(const std::vector<AppDataOfServerResponse>& _arExperienceData);

    engine::Event<const std::string&> RequestFailedCallback;
    engine::Event<const std::vector<AppDataOfServerResponse>&> RequestSucceededCallback;

protected:
    // Sends through the engine's web requests; _done runs on the main thread with the
    // outcome, unless this command was destroyed first.
    void Send(std::shared_ptr<http::Request> _request, std::function<void(const http::WebResult&)> _done);

private:
    // Completions of a destroyed command find this expired.
    std::shared_ptr<int> alive;
    std::vector<std::shared_ptr<http::Request>> inFlight;
};

} // namespace SQLModule::Runtime
