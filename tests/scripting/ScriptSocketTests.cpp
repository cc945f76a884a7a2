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
        ScriptApiTest::TearDown();
    }
};

TEST_F(ScriptSocketTest, TheScriptsBytesComeBackFromTheEchoAndTheCloseIsReported) {
    Call("OpenSocket", {Text(SharedServer().WebSocketUrl())});
    EXPECT_EQ(StepUntilNoted(), "open;");
    Call("SendOnSocket", {Text("ping")});
    EXPECT_EQ(StepUntilNoted(), "binary:ping;");
    Call("CloseSocket");
    EXPECT_EQ(StepUntilNoted(), "closed;");
}

} // namespace
} // namespace tessel_test
