#pragma once
// Small cpp-httplib calls against a ServerProcess, with the reply parsed as JSON when it
// is JSON (Body is null otherwise). Forms are encoded in the order given, as the viewer
// sends them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "ServerProcess.h"

namespace tessel_server_test {

struct ApiReply {
    bool Transported = false;  // false: no HTTP response at all (connection error)
    int Status = 0;
    std::string Text;
    nlohmann::json Body;  // parsed Text, or null when it is not JSON
    httplib::Error Error = httplib::Error::Success;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

inline std::string EncodeForm(const FormFields& _fields) {
    std::string body;
    for (const auto& [key, value] : _fields) {
        if (!body.empty()) body += '&';
        body += httplib::detail::encode_query_param(key) + "=" + httplib::detail::encode_query_param(value);
    }
    return body;
}

inline std::unique_ptr<httplib::Client> MakeClient(const ServerProcess& _server) {
    auto client = std::make_unique<httplib::Client>(_server.Url());
    if (_server.CaLine() != "none") client->set_ca_cert_path(_server.CaLine().c_str());
    client->set_read_timeout(30, 0);
    return client;
}

inline ApiReply ToReply(const httplib::Result& _result) {
    ApiReply reply;
    reply.Error = _result.error();
    if (!_result) return reply;
    reply.Transported = true;
    reply.Status = _result->status;
    reply.Text = _result->body;
    reply.Body = nlohmann::json::parse(reply.Text, nullptr, false);
    if (reply.Body.is_discarded()) reply.Body = nullptr;
    return reply;
}

inline ApiReply Get(const ServerProcess& _server, const std::string& _path, const httplib::Headers& _headers = {}) {
    return ToReply(MakeClient(_server)->Get(_path.c_str(), _headers));
}

inline ApiReply PostForm(const ServerProcess& _server, const std::string& _path, const FormFields& _fields,
                         const httplib::Headers& _headers = {}) {
    return ToReply(MakeClient(_server)->Post(_path.c_str(), _headers, EncodeForm(_fields),
                                             "application/x-www-form-urlencoded"));
}

// Signs the device in and returns its passport ("" when that failed).
inline std::string SignIn(const ServerProcess& _server, const std::string& _device) {
    ApiReply reply = PostForm(_server, "/api/login", {{"device", _device}});
    if (!reply.Body.is_object() || reply.Body.value("code", -1) != 0) return {};
    return reply.Body["data"].value("passport", "");
}

// One plain-HTTP server seeded with the sample seed, shared by the tests of a suite.
class SeededServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ServerProcess({"--http", "--seed", SampleSeed().string()}); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server->Started()) << server->Failure(); }
    static inline ServerProcess* server = nullptr;
};

} // namespace tessel_server_test
