// The scripts' WebSocket against tessel-server's echo endpoint on loopback.
#include <gtest/gtest.h>

#include <memory>

#include "platform/settings/Settings.h"
#include "services/WebSocketApiForTessel.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"
#include "tools/server/SharedServer.h"

namespace {

using Api = TesselModule::Runtime::Cores::Common::WebSocketApiForTessel;
using tessel_server_test::ServerProcess;
using tessel_server_test::SharedServer;
using tessel_test::StepUntilInRealTime;

// One set of the script's callbacks, recording what they were given.
struct ScriptCallbacks {
    // In order of arrival, each entry starting with its kind, so one comparison checks both
    // content and order.
    std::vector<std::string> Calls;
    void Create(const std::string& _url) {
        // The callbacks capture this, so the object must stay where it is for as long as the Api
        // can still call them.
        Api::CreateSocket(
            _url,
            [this](const std::vector<uint8_t>& _b) { Calls.push_back("binary:" + std::string(_b.begin(), _b.end())); },
            [this](const std::string& _reason) { Calls.push_back("error:" + _reason); },
            [this](const std::string& _text) { Calls.push_back("text:" + _text); }, [this] { Calls.push_back("open"); },
            [this] { Calls.push_back("closed"); });
    }
};

std::vector<uint8_t> Bytes(std::string_view _text) { return {_text.begin(), _text.end()}; }

class WebSocketApiTest : public tessel_test::EngineTest {
protected:
    // The socket and its callbacks are static members of the Api and outlive a test. They are
    // cleared both before and after each one, so no test starts with another's client or calls
    // into its destroyed callbacks.
    WebSocketApiTest() : server(&SharedServer()), trusted(*server) { ResetApi(); }
    ~WebSocketApiTest() override { ResetApi(); }
    void SetUp() override { ASSERT_TRUE(server->Started()) << server->Failure(); }

    static void ResetApi() {
        Api::webSocket.reset();
        Api::onBinaryReceived = nullptr;
        Api::onError = nullptr;
        Api::onMessageReceived = nullptr;
        Api::onOpen = nullptr;
        Api::onClosed = nullptr;
    }
    // Waits for at least _count calls, so surplus ones do not end in a timeout. The tests compare
    // the full list afterwards, which is where a surplus shows.
    bool WaitFor(const ScriptCallbacks& _script, size_t _count) {
        return StepUntilInRealTime(engine, [&] { return _script.Calls.size() >= _count; }, 10.0);
    }
    // Keeps only the lines that begin with the Api's own prefix, so other log entries do not
    // disturb the comparison.
    std::vector<std::string> LoggedTexts() const {
        std::vector<std::string> texts;
        for (const auto& entry : log.Entries())
            if (entry.Text.rfind("On Socket", 0) == 0) texts.push_back(entry.Text);
        return texts;
    }

    ServerProcess* server;
    tessel_server_test::TrustingSettings trusted;
};

TEST_F(WebSocketApiTest, OpenBinaryEchoAndCloseReachTheScriptWithTheirLogLines) {
    ScriptCallbacks script;
    script.Create(server->WebSocketUrl());
    // The connection must be open before anything is sent, and the echo must be back before the
    // close, so each step waits for its event.
    ASSERT_TRUE(WaitFor(script, 1));
    Api::SendDataBySocket(Bytes("ping"));
    ASSERT_TRUE(WaitFor(script, 2));
    Api::CloseWebSocket();
    ASSERT_TRUE(WaitFor(script, 3));
    EXPECT_EQ(script.Calls, (std::vector<std::string>{"open", "binary:ping", "closed"}));
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"On Socket Open", "On Socket Binary Received", "On Socket Closed"}));
}

TEST_F(WebSocketApiTest, ARefusedConnectionGivesTheScriptTheReason) {
    ScriptCallbacks script;
    script.Create("ws://127.0.0.1:1/echo");
    ASSERT_TRUE(WaitFor(script, 1));
    EXPECT_EQ(script.Calls, (std::vector<std::string>{"error:Connection refused"}));
    // The two adjacent literals form a single string: one log line with the reason directly after
    // the text, without a space.
    EXPECT_EQ(LoggedTexts(), (std::vector<std::string>{"On Socket Error Received" "Connection refused"}));

    ScriptCallbacks malformed;
    malformed.Create("http://127.0.0.1/echo");
    // No step is needed here: an address with the wrong scheme is reported before CreateSocket
    // returns.
    ASSERT_EQ(malformed.Calls.size(), 1u);
    EXPECT_EQ(malformed.Calls[0].rfind("error:", 0), 0u);
}

TEST_F(WebSocketApiTest, ASecondCreateReplacesTheCallbacksAndTheClientWithoutClosingTheFirst) {
    ScriptCallbacks old, current;
    old.Create(server->WebSocketUrl());
    // This copy keeps the first client alive after the Api has replaced it, so that its state can
    // be read at the end.
    const auto firstClient = Api::webSocket;
    current.Create(server->WebSocketUrl());
    ASSERT_NE(Api::webSocket, firstClient);
    ASSERT_TRUE(WaitFor(current, 2));  // both clients opened: their events go to the new callbacks
    EXPECT_EQ(current.Calls, (std::vector<std::string>{"open", "open"}));
    EXPECT_TRUE(old.Calls.empty());

    Api::SendDataBySocket(Bytes("once"));
    ASSERT_TRUE(WaitFor(current, 3));
    Api::CloseWebSocket();
    ASSERT_TRUE(WaitFor(current, 4));
    // The condition is never true, so this simply runs for 0.3 seconds and lets a second echo or a
    // late close arrive if there is one.
    StepUntilInRealTime(engine, [] { return false; }, 0.3);
    EXPECT_EQ(current.Calls, (std::vector<std::string>{"open", "open", "binary:once", "closed"}));
    // CloseWebSocket acts on the current client only, so the replaced one remains connected.
    EXPECT_EQ(firstClient->GetState(), net::WebSocket::State::Open);
}

// Whether a callback's state was destroyed while the callback ran; kept outside the
// callback, which cannot look at its own captures once they are gone.
bool callbackRunning = false;
bool destroyedWhileRunning = false;
struct CallbackState {
    // Once set, the flag stays set, so a later harmless destruction cannot hide an earlier one
    // during the call.
    ~CallbackState() { destroyedWhileRunning = destroyedWhileRunning || callbackRunning; }
};

TEST_F(WebSocketApiTest, ACallbackThatReconnectsRunsToItsEnd) {
    // A script reconnecting from its closed callback replaces that callback while it runs.
    static ScriptCallbacks next;
    // next is static, so the callback can use it without a capture, but it also keeps its entries
    // when the test is repeated in one process.
    next.Calls.clear();
    bool opened = false;
    Api::CreateSocket(
        server->WebSocketUrl(), nullptr, nullptr, nullptr, [&opened] { opened = true; },
        [state = std::make_shared<CallbackState>(), url = server->WebSocketUrl()] {
            // Copied to a local first, because Create replaces the callback this lambda belongs
            // to, and its captured url must not be needed after that.
            const std::string address = url;
            callbackRunning = true;
            next.Create(address);
            callbackRunning = false;
        });
    ASSERT_TRUE(StepUntilInRealTime(engine, [&] { return opened; }, 10.0));
    Api::CloseWebSocket();
    ASSERT_TRUE(WaitFor(next, 1));
    // The Api must keep the running callback alive until it returns, even though its own slot
    // already holds the new one.
    EXPECT_FALSE(destroyedWhileRunning) << "the callback was destroyed while it ran";
    EXPECT_EQ(next.Calls, (std::vector<std::string>{"open"}));
}

// The fixture has just cleared the socket, so both calls find no client. They must neither fail
// nor leave a log entry.
TEST_F(WebSocketApiTest, SendAndCloseBeforeAnyCreateDoNothing) {
    Api::SendDataBySocket(Bytes("nobody"));
    Api::CloseWebSocket();
    engine.StepFrames(2);
    EXPECT_TRUE(log.Entries().empty());
}

} // namespace
