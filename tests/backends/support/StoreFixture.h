#pragma once
// A stepped engine, the loopback data stores and settings that point each query command at
// them (installed as current). Run() executes one command and collects what its callbacks
// reported, stepping the engine in real time until a callback came and a little after, so a
// second callback would be seen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/CustomRestAPI.h"
#include "backends/FirebaseRestAPI.h"
#include "backends/LeanCloudRestAPI.h"
#include "platform/settings/Settings.h"
#include "support/DataStoreStub.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"

namespace backends_test {

using SQLModule::Runtime::AppDataOfServerResponse;
using SQLModule::Runtime::ARExperienceRequest;
using SQLModule::Runtime::QueryServerCommand;

enum class Store { Custom, Firebase, LeanCloud };

inline const char* Name(Store _store) {
    return _store == Store::Custom ? "CustomRestAPI" : _store == Store::Firebase ? "FirebaseRestAPI" : "LeanCloudRestAPI";
}

struct Outcome {
    std::vector<std::vector<AppDataOfServerResponse>> Successes;  // one list per success callback
    std::vector<std::string> Failures;
    size_t Calls() const { return Successes.size() + Failures.size(); }
};

class StoreTest : public tessel_test::EngineTest {
protected:
    static constexpr const char* kAppId = "Xz3Yb7Qw1Ls9Pd5Rt2Vn8Mk4-gzGzoHsz";
    static constexpr const char* kAppKey = "k3Yq9Wz2Lm7Np4Rs8Tv1Xb6c";

    StoreTest() {
        config.Set("RestAPIGateway", stub.Origin() + DataStoreStub::kCustomPath);
        config.Set("FirebaseBaseUrl", stub.Origin() + "/db/");
        config.Set("LeanCloudBaseUrl", stub.Origin());
        config.Set("LeanCloudAppId", kAppId);
        config.Set("LeanCloudAppKey", kAppKey);
        settings::Settings::SetCurrent(&config);
    }
    ~StoreTest() override { settings::Settings::SetCurrent(nullptr); }

    // A command of that store for _appUniqueId whose callbacks report into _outcome.
    static std::unique_ptr<QueryServerCommand> MakeCommand(Store _store, const std::string& _appUniqueId, Outcome& _outcome) {
        if (_store == Store::Custom) {
            auto command = std::make_unique<SQLModule::Runtime::CustomRestAPI>(_appUniqueId);
            command->RequestSucceededCallback += engine::Delegate<void(const std::vector<AppDataOfServerResponse>&)>(
                [&_outcome](const std::vector<AppDataOfServerResponse>& _list) { _outcome.Successes.push_back(_list); });
            command->RequestFailedCallback +=
                engine::Delegate<void(const std::string&)>([&_outcome](const std::string& _msg) { _outcome.Failures.push_back(_msg); });
            return command;
        }
        ARExperienceRequest request;
        request.AppUniqueId = _appUniqueId;
        request.Platform = "Android";
        request.SucceededCallback = [&_outcome](const AppDataOfServerResponse& _app) { _outcome.Successes.push_back({_app}); };
        request.FailedCallback = [&_outcome](const std::string& _msg) { _outcome.Failures.push_back(_msg); };
        if (_store == Store::Firebase) return std::make_unique<SQLModule::Runtime::FirebaseRestAPI>(std::move(request));
        return std::make_unique<SQLModule::Runtime::LeanCloudRestAPI>(std::move(request));
    }

    // _until: what ends the wait besides a callback (for queries that must call nothing).
    Outcome Run(Store _store, const std::string& _appUniqueId, const std::function<bool()>& _until = {}) {
        Outcome outcome;
        auto command = MakeCommand(_store, _appUniqueId, outcome);
        command->ExecuteQuery();
        StepUntil([&] { return outcome.Calls() > 0 || (_until && _until()); });
        StepFor(0.05);
        return outcome;
    }

    // False when _realSeconds passed first.
    bool StepUntil(const std::function<bool()>& _done, double _realSeconds = 5.0) {
        return tessel_test::StepUntilInRealTime(engine, _done, _realSeconds);
    }
    void StepFor(double _realSeconds) { StepUntil([] { return false; }, _realSeconds); }

    settings::Settings config;
    DataStoreStub stub;
};

} // namespace backends_test
