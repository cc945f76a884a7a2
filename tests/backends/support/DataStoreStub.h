#pragma once
// A loopback HTTP service that speaks the wire format of each data store the query commands
// read:
//  - the custom cloud function: POST /2016-08-15/proxy/Tessel-Services/dashboard/ with the
//    form action=getapp, appUniqueId=...; answers the body set for that identifier (empty
//    when none is set);
//  - a Firebase Realtime Database under /db/: GET /db/<segment>/<segment>.json reads the node
//    of the JSON tree at those percent-decoded segments, null when it does not exist;
//  - a LeanCloud data store: GET /1.1/classes/AppDataOfServerResponse?where=<JSON> with the
//    application id and key in X-LC-Id / X-LC-Key answers {"results": [...]} with the
//    stored objects whose columns equal every member of the condition (401 without the
//    right credentials, 400 for a condition that is not one JSON object).
// Every request is recorded. An override answers every request with a fixed status and body.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackServer.h"

namespace backends_test {

class DataStoreStub {
public:
    static constexpr const char* kCustomPath = "/2016-08-15/proxy/Tessel-Services/dashboard/";

    struct Seen {
        std::string Method;
        std::string Target;  // as it came over the wire
        httplib::Headers Headers;
        httplib::Params Params;  // query and form values, decoded
        std::string Body;
    };

    DataStoreStub() {
        server.Routes().Post(kCustomPath, [this](const httplib::Request& _request, httplib::Response& _response) {
            if (Record(_request, _response)) return;
            std::lock_guard lock(mutex);
            auto found = customReplies.find(_request.get_param_value("appUniqueId"));
            if (_request.get_param_value("action") == "getapp" && found != customReplies.end())
                _response.set_content(found->second, "application/json");
        });
        server.Routes().Get("/db/.*", [this](const httplib::Request& _request, httplib::Response& _response) {
            if (Record(_request, _response)) return;
            ReadFirebaseNode(_request, _response);
        });
        server.Routes().Get("/1.1/classes/AppDataOfServerResponse", [this](const httplib::Request& _request, httplib::Response& _response) {
            if (Record(_request, _response)) return;
            QueryLeanCloud(_request, _response);
        });
        server.Start();
    }
    ~DataStoreStub() { server.Stop(); }

    std::string Origin() const { return server.Origin(); }

    void SetCustomReply(const std::string& _appUniqueId, std::string _body) {
        std::lock_guard lock(mutex);
        customReplies[_appUniqueId] = std::move(_body);
    }
    void SetFirebaseData(const std::string& _tree) {
        std::lock_guard lock(mutex);
        firebase = nlohmann::json::parse(_tree);
    }
    void SetLeanCloud(std::string _appId, std::string _appKey, const std::string& _objects) {
        std::lock_guard lock(mutex);
        appId = std::move(_appId);
        appKey = std::move(_appKey);
        leanCloudObjects = nlohmann::json::parse(_objects);
    }
    // Every request is answered with this status and body; the reply waits _delayMs first.
    void SetOverride(int _status, std::string _body, int _delayMs = 0) {
        std::lock_guard lock(mutex);
        override = Override{_status, std::move(_body), _delayMs};
    }

    std::vector<Seen> Requests() {
        std::lock_guard lock(mutex);
        return seen;
    }

    static std::string PercentDecode(const std::string& _text) {
        std::string out;
        for (size_t i = 0; i < _text.size(); ++i) {
            if (_text[i] == '%' && i + 2 < _text.size()) {
                out += static_cast<char>(std::stoi(_text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += _text[i];
            }
        }
        return out;
    }

private:
    struct Override {
        int Status;
        std::string Body;
        int DelayMs;
    };

    // Records the request; true when the override answered it.
    bool Record(const httplib::Request& _request, httplib::Response& _response) {
        std::optional<Override> answer;
        {
            std::lock_guard lock(mutex);
            seen.push_back({_request.method, _request.target, _request.headers, _request.params, _request.body});
            answer = override;
        }
        if (!answer) return false;
        if (answer->DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer->DelayMs));
        _response.status = answer->Status;
        _response.set_content(answer->Body, "application/json");
        return true;
    }

    void ReadFirebaseNode(const httplib::Request& _request, httplib::Response& _response) {
        std::string path = _request.target.substr(0, _request.target.find('?'));
        const std::string suffix = ".json";
        if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
            _response.status = 404;
            return;
        }
        path = path.substr(4, path.size() - 4 - suffix.size());  // after "/db/"
        std::lock_guard lock(mutex);
        const nlohmann::json* node = &firebase;
        size_t start = 0;
        while (node && !path.empty() && start <= path.size()) {
            const size_t slash = path.find('/', start);
            const std::string segment = PercentDecode(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            node = node->is_object() && node->contains(segment) ? &(*node)[segment] : nullptr;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        _response.set_content(node ? node->dump() : "null", "application/json");
    }

    void QueryLeanCloud(const httplib::Request& _request, httplib::Response& _response) {
        std::lock_guard lock(mutex);
        if (_request.get_header_value("X-LC-Id") != appId || _request.get_header_value("X-LC-Key") != appKey) {
            _response.status = 401;
            _response.set_content(R"({"code":401,"error":"Unauthorized."})", "application/json");
            return;
        }
        const nlohmann::json where = _request.get_param_value_count("where") == 1
                                         ? nlohmann::json::parse(_request.get_param_value("where"), nullptr, false)
                                         : nlohmann::json(nlohmann::json::value_t::discarded);
        if (!where.is_object()) {
            _response.status = 400;
            _response.set_content(R"({"code":107,"error":"Invalid JSON."})", "application/json");
            return;
        }
        nlohmann::json results = nlohmann::json::array();
        for (const auto& object : leanCloudObjects) {
            bool matches = true;
            for (const auto& [column, value] : where.items())
                matches = matches && object.contains(column) && object[column] == value;
            if (matches) results.push_back(object);
        }
        _response.set_content(nlohmann::json{{"results", results}}.dump(), "application/json");
    }

    tessel_test::LoopbackServer server;
    std::mutex mutex;
    std::vector<Seen> seen;
    std::optional<Override> override;
    std::map<std::string, std::string> customReplies;
    nlohmann::json firebase = nlohmann::json::object();
    std::string appId, appKey;
    nlohmann::json leanCloudObjects = nlohmann::json::array();
};

} // namespace backends_test
