/*
 * Checks how WebRequest reports a body, an error status, a failed connect and an abort as a
 * WebResult. The fixture registers its routes before starting the loopback server; tests then
 * collect results through a callback or a task, stepping the engine while they wait.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "platform/engine/Task.h"
#include "platform/net/WebRequest.h"

namespace {

using http::WebRequest;
using http::WebResult;
using net_test::StepUntil;

class WebRequestTest : public net_test::HttpTest {
protected:
    void SetUp() override {
        server->Get("/text", [](const httplib::Request& _request, httplib::Response& _response) {
            _response.set_content("hello " + _request.get_header_value("X-Name"), "text/plain");
        });
        server->Post("/form", [](const httplib::Request& _request, httplib::Response& _response) {
            _response.set_content(_request.body, "text/plain");
        });
        server->Get("/picture.png", [](const httplib::Request&, httplib::Response& _response) {
            // The explicit length of 10 keeps the two trailing zero bytes; built from the literal
            // alone, the string would end at the first of them.
            _response.set_content(std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png");
        });
        server->Get("/missing", [](const httplib::Request&, httplib::Response& _response) { _response.status = 404; });
        server.Start();
    }

    // Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value.
    WebResult Await(engine::Task<WebResult> _task) {
        EXPECT_TRUE(StepUntil(engine, [&] { return _task.IsDone(); }));
        return _task.Get();
    }
};

TEST_F(WebRequestTest, GetAndPostReportTheBodyThroughTheCallback) {
    std::vector<WebResult> results;
    WebRequest::Get(server.Url("/text"), {{"X-Name", "tessel"}}, [&](const WebResult& _r) { results.push_back(_r); });
    WebRequest::Post(server.Url("/form"), {{"device", "d 1"}, {"lang", "en"}}, [&](const WebResult& _r) { results.push_back(_r); });
    ASSERT_TRUE(StepUntil(engine, [&] { return results.size() == 2; }));
    for (const WebResult& result : results) EXPECT_TRUE(result.Ok()) << result.Error;
    // The two requests may finish in either order, so the bodies are sorted before comparing. The
    // form route echoes the raw request body, which shows the space in "d 1" encoded as a plus
    // sign.
    std::vector<std::string> bodies = {results[0].Body, results[1].Body};
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"device=d+1&lang=en", "hello tessel"}));
}

TEST_F(WebRequestTest, TextureDownloadKeepsTheBytes) {
    WebResult result = Await(WebRequest::GetTextureAsync(server.Url("/picture.png")));
    ASSERT_TRUE(result.Ok()) << result.Error;
    EXPECT_EQ(result.Body, std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    EXPECT_EQ(result.StatusCode, 200);
}

TEST_F(WebRequestTest, FailuresCarryAnErrorText) {
    WebResult missing = Await(WebRequest::GetAsync(server.Url("/missing")));
    EXPECT_FALSE(missing.Ok());
    // The exchange itself completed, so the state is Finished although Ok() is false; the error
    // text is the reply's status line.
    EXPECT_EQ(missing.Error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing.StatusCode, 404);
    EXPECT_EQ(missing.FinalState, http::State::Finished);

    // The port is taken from a server that is destroyed at the end of the block. Its listener is
    // closed by then, so the connect is refused rather than answered.
    std::string refused;
    {
        net_test::RawServer closed([](int, const std::string&) { return net_test::RawServer::Ending::Close; });
        refused = closed.Url("/");
    }
    WebResult transport = Await(WebRequest::GetAsync(refused));
    EXPECT_EQ(transport.FinalState, http::State::Error);
    EXPECT_NE(transport.Error.find("connect"), std::string::npos) << transport.Error;

    std::vector<WebResult> aborted;
    auto request = WebRequest::Get(server.Url("/text"), {}, [&](const WebResult& _r) { aborted.push_back(_r); });
    // Nothing steps the engine between Get and the size check, so the callback must have run by
    // the time Abort returns.
    request->Abort();
    ASSERT_EQ(aborted.size(), 1u);
    EXPECT_EQ(aborted[0].Error, "Request aborted");
    EXPECT_EQ(aborted[0].FinalState, http::State::Aborted);
}

} // namespace
