// net::WebSocket against tessel-server's echo endpoint on loopback.
#include <gtest/gtest.h>

#include <memory>

#include "platform/net/WebSocket.h"
#include "platform/settings/Settings.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"
#include "tools/server/SharedServer.h"

namespace {

using tessel_server_test::ServerProcess;
using tessel_server_test::SharedServer;
using tessel_test::StepUntilInRealTime;

// Every event of one client as text, in order.
struct Recorder {
    std::vector<std::string> Events;
    // The handlers capture this recorder by address, so it must stay in place and outlive any
    // event the socket can still raise.
    void Attach(net::WebSocket& _socket) {
        _socket.OnOpen.Add([this](net::WebSocket&) { Events.push_back("open"); });
        _socket.OnMessage.Add([this](net::WebSocket&, const std::string& _t) { Events.push_back("text:" + _t); });
        // Bytes are written in decimal with a comma after each, so {0, 1, 2, 255} becomes
        // "binary:0,1,2,255,".
        _socket.OnBinary.Add([this](net::WebSocket&, const std::vector<uint8_t>& _b) {
            std::string text = "binary:";
            for (uint8_t byte : _b) text += std::to_string(byte) + ",";
            Events.push_back(text);
        });
        _socket.OnClosed.Add([this](net::WebSocket&, int _code, const std::string& _reason) {
            Events.push_back("closed:" + std::to_string(_code) + ":" + _reason);
        });
        _socket.OnError.Add([this](net::WebSocket&, const std::string& _reason) { Events.push_back("error:" + _reason); });
    }
};

class WebSocketTest : public tessel_test::EngineTest {
protected:
    WebSocketTest() : server(&SharedServer()), trusted(*server) {}
    // The check sits here because ASSERT can't be used in a constructor, and a fatal failure in
    // SetUp skips the test body.
    void SetUp() override { ASSERT_TRUE(server->Started()) << server->Failure(); }

    // Waits for at least _count events in total since Attach, not for _count new ones. Extra
    // events don't fail the wait, so tests compare the list afterwards.
    bool WaitFor(const Recorder& _recorder, size_t _count) {
        return StepUntilInRealTime(engine, [&] { return _recorder.Events.size() >= _count; }, 10.0);
    }

    // Not owned: it points at the shared server. It must be declared before the trusted settings,
    // which are constructed from it, as members are initialized in declaration order.
    ServerProcess* server;
    tessel_server_test::TrustingSettings trusted;
};

TEST_F(WebSocketTest, SecureEchoOfTextAndBinaryThenACloseWithCodeAndReason) {
    auto socket = net::WebSocket::Create(server->WebSocketUrl());
    Recorder recorder;
    recorder.Attach(*socket);
    socket->Connect();
    ASSERT_TRUE(WaitFor(recorder, 1));
    EXPECT_EQ(socket->GetState(), net::WebSocket::State::Open);
    socket->Send("hello 你好");
    socket->Send(std::vector<uint8_t>{0, 1, 2, 255});
    // Three events in total: the open already seen plus the two echoes. Waiting for both before
    // closing keeps the close from overtaking them.
    ASSERT_TRUE(WaitFor(recorder, 3));
    socket->Close(4001, "bye");
    ASSERT_TRUE(WaitFor(recorder, 4));
    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"open", "text:hello 你好", "binary:0,1,2,255,", "closed:4001:"}));  // the echo answers with the code
    EXPECT_EQ(socket->GetState(), net::WebSocket::State::Closed);
}

TEST(WebSocketFailures, EndWithOneErrorAndNoOpen) {
    ServerProcess* server = &SharedServer();
    ASSERT_TRUE(server->Started()) << server->Failure();
    settings::Settings trusted;
    trusted.SetList("ExtraCaCertificates", {server->CaLine()});
    struct Case {
        std::string Name, Url, ReasonPart;
        bool Trusted = true;
    };
    // Cuts the URL at its last slash, so the "/nothing" row reaches the same server over the same
    // scheme, but at another path.
    const std::string base = server->WebSocketUrl().substr(0, server->WebSocketUrl().rfind('/'));
    const Case cases[] = {
        {"refused", "ws://127.0.0.1:1/echo", "Connection refused"},  // nothing listens on port 1
        {"unknown CA", server->WebSocketUrl(), "certificate verify failed", false},
        {"no such endpoint", base + "/nothing", "declined"},
    };
    for (const Case& c : cases) {
        settings::Settings::SetCurrent(c.Trusted ? &trusted : nullptr);
        engine::Engine own;  // the service reads its trust when an engine creates it
        auto socket = net::WebSocket::Create(c.Url);
        Recorder recorder;
        recorder.Attach(*socket);
        socket->Connect();
        ASSERT_TRUE(StepUntilInRealTime(own, [&] { return !recorder.Events.empty(); }, 10.0)) << c.Name;
        // The condition is never true, so this steps for the full 0.2 seconds, giving a late
        // second event, such as a close after the error, time to show up before the count is
        // checked.
        StepUntilInRealTime(own, [] { return false; }, 0.2);
        ASSERT_EQ(recorder.Events.size(), 1u) << c.Name;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(recorder.Events[0].rfind("error:", 0), 0u) << c.Name << ": " << recorder.Events[0];
        EXPECT_NE(recorder.Events[0].find(c.ReasonPart), std::string::npos) << c.Name << ": " << recorder.Events[0];
        EXPECT_EQ(socket->GetState(), net::WebSocket::State::Closed);
    }
    // The current settings are a pointer to a local of this test, so it is cleared before that
    // local goes away.
    settings::Settings::SetCurrent(nullptr);
}

TEST_F(WebSocketTest, TheEchoEndsAConnectionThatSendsAnOversizedMessage) {
    auto socket = net::WebSocket::Create(server->WebSocketUrl());
    Recorder recorder;
    recorder.Attach(*socket);
    socket->Connect();
    ASSERT_TRUE(WaitFor(recorder, 1));
    // One byte more than 1 MiB: 1048577 bytes of value 7. Had the server echoed them, the second
    // event would be a "binary:" entry instead of the close.
    socket->Send(std::vector<uint8_t>((1 << 20) + 1, 7));
    ASSERT_TRUE(WaitFor(recorder, 2));
    EXPECT_EQ(recorder.Events[1], "closed:1009:");  // "message too big", nothing echoed
}

TEST_F(WebSocketTest, SendBeforeOpenIsDroppedAndCloseBeforeOpenEndsWithoutOpening) {
    auto socket = net::WebSocket::Create(server->WebSocketUrl());
    Recorder recorder;
    recorder.Attach(*socket);
    // The socket isn't connected yet, so the message is dropped with a warning rather than queued;
    // no echo of it may appear later.
    socket->Send("early");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "WebSocket: not open, message not sent"));
    socket->Connect();
    // The closed event is expected before any further stepping, so Close must report it directly.
    // The default code is 1000 with an empty reason. The half second of stepping below shows that
    // the abandoned connect adds no late open or error.
    socket->Close();
    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"closed:1000:"}));
    StepUntilInRealTime(engine, [] { return false; }, 0.5);
    EXPECT_EQ(recorder.Events.size(), 1u);
}

TEST_F(WebSocketTest, CallerErrorsAreRefused) {
    // In order: a scheme other than ws or wss, a missing host, a port above 65535, and no scheme
    // at all.
    for (const char* bad : {"http://127.0.0.1/echo", "ws://", "wss://host:99999/", "echo"})
        EXPECT_THROW(net::WebSocket::Create(bad), engine::PreconditionError) << bad;
    auto socket = net::WebSocket::Create(server->WebSocketUrl());
    // 1005 is reserved by the WebSocket protocol for "no code received" and may not be sent. A
    // close frame carries at most 125 bytes, two of them the code, so a reason may have 123 and
    // the 124 below is one too many.
    EXPECT_THROW(socket->Close(1005), engine::PreconditionError);
    EXPECT_THROW(socket->Close(1000, std::string(124, 'x')), engine::PreconditionError);
    socket->Connect();
    EXPECT_THROW(socket->Connect(), engine::PreconditionError);
}

TEST(WebSocketShutdown, AnEngineEndsWithConnectionsStillOpenAndTheyReportNothingMore) {
    ServerProcess local({"--seed", tessel_server_test::SampleSeed().string(), "--http"});
    ASSERT_TRUE(local.Started()) << local.Failure();
    // Declared outside the engine's block so that the socket outlives the engine it was connected
    // under.
    std::shared_ptr<net::WebSocket> survivor;
    Recorder recorder;
    {
        engine::Engine own;
        survivor = net::WebSocket::Create(local.WebSocketUrl());
        recorder.Attach(*survivor);
        survivor->Connect();
        ASSERT_TRUE(StepUntilInRealTime(own, [&] { return !recorder.Events.empty(); }, 10.0));
        survivor->Send("in flight");
    }  // joins the I/O thread; must not hang
    EXPECT_EQ(recorder.Events.front(), "open");
    // The open is certain; one more event is allowed because the engine may end before or after
    // something follows the message in flight.
    EXPECT_LE(recorder.Events.size(), 2u);
    // Locals are destroyed in reverse order, which would end the recorder before the socket;
    // dropping the socket here keeps the handlers' target alive until it is gone.
    survivor.reset();
}

} // namespace
