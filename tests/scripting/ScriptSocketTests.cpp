// The script's WebSocket through the test experience "ApiTests", against tessel-server's echo
// endpoint on loopback.
#include <gtest/gtest.h>

#include "ScriptApiFixture.h"
#include "services/WebSocketApiForTessel.h"
#include "tools/server/SharedServer.h"

namespace tessel_test {
namespace {

using tessel_server_test::SharedServer;

class ScriptSocketTest : public ScriptApiTest {
protected:
    // The server's certificate line is in the settings before the base SetUp runs, so whatever
    // that starts can already read it.
    void SetUp() override {
        ASSERT_TRUE(SharedServer().Started()) << SharedServer().Failure();
        settings.SetList("ExtraCaCertificates", {SharedServer().CaLine()});
        ScriptApiTest::SetUp();
    }
    void TearDown() override {
        // The relays must not outlive the domain of the callbacks they hold.
        TesselModule::Runtime::Cores::Common::WebSocketApiForTessel::webSocket.reset();
        TesselModule::Runtime::Cores::Common::WebSocketApiForTessel::onBinaryReceived = nullptr;
        TesselModule::Runtime::Cores::Common::WebSocketApiForTessel::onError = nullptr;
        TesselModule::Runtime::Cores::Common::WebSocketApiForTessel::onMessageReceived = nullptr;
        TesselModule::Runtime::Cores::Common::WebSocketApiForTessel::onOpen = nullptr;
        TesselModule::Runtime::Cores::Common::WebSocketApiForTessel::onClosed = nullptr;
        // Comes last, after the socket and its static callbacks are released. They are static, so
        // they would otherwise carry over into the next test.
        ScriptApiTest::TearDown();
    }
};

TEST_F(ScriptSocketTest, TheScriptsBytesComeBackFromTheEchoAndTheCloseIsReported) {
    Call("OpenSocket", {Text(SharedServer().WebSocketUrl())});
    EXPECT_EQ(StepUntilNoted(), "open;");
    Call("SendOnSocket", {Text("ping")});
    // The script sends text, but the echo is noted through the binary callback.
    EXPECT_EQ(StepUntilNoted(), "binary:ping;");
    Call("CloseSocket");
    EXPECT_EQ(StepUntilNoted(), "closed;");
}

TEST_F(ScriptSocketTest, AFinishedExperiencesCallbacksGoWithItAndALateEchoReachesOnlyTheRelay) {
    using Api = TesselModule::Runtime::Cores::Common::WebSocketApiForTessel;
    Call("OpenSocket", {Text(SharedServer().WebSocketUrl())});
    EXPECT_EQ(StepUntilNoted(), "open;");
    // Held weakly so that the test itself does not keep the domain loaded, which would defeat the
    // check after Dispose.
    const std::weak_ptr<script::ScriptDomain> domain = host->GetAppDomain();
    host->Dispose();
    EXPECT_TRUE(domain.expired() || domain.lock()->IsDisposed()) << "the socket's callbacks keep the experience loaded";
    EXPECT_FALSE(Api::onBinaryReceived);

    // The socket stays open; what it brings now is logged and goes no further.
    const std::string text = "late";
    // Sent directly from C++, because the script that opened the socket is gone.
    Api::SendDataBySocket({text.begin(), text.end()});
    // The log entry proves that the echo did arrive; without it the test would also pass if
    // nothing had come back.
    EXPECT_TRUE(StepUntil([&] { return log.Contains(engine::LogLevel::Info, "On Socket Binary Received"); }));
    // Leaves time for a call forwarded too late to show itself.
    engine.StepFrames(3);
}

} // namespace
} // namespace tessel_test
