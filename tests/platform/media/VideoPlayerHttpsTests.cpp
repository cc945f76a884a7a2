// The gallery sample's clip (built into the samples' content folder) from tessel-server over
// HTTPS: a relative Url resolved against ContentBaseUrl, the server's certificate authority
// trusted through ExtraCaCertificates — and refused without it.
#include <gtest/gtest.h>

#include <string>

#include "ServerProcess.h"
#include "platform/engine/SceneObject.h"
#include "platform/media/VideoPlayer.h"
#include "platform/settings/Settings.h"
#include "support/EngineFixture.h"
#include "support/RealTimeStepping.h"

namespace tessel_test {
namespace {

class VideoPlayerHttpsTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Started()) << server.Failure();
        config.Set("ContentBaseUrl", server.Url() + "/content");
        settings::Settings::SetCurrent(&config);
    }
    void TearDown() override { settings::Settings::SetCurrent(nullptr); }

    // Plays the gallery's clip until it is prepared or fails; the error text, "" when prepared.
    std::string Open() {
        auto* player = engine::SceneObject::Create("Frame1")->AddComponent<media::VideoPlayer>();
        player->Url = "media/gallery.mp4";
        std::string error;
        bool prepared = false;
        player->Prepared.Add(*player, [&](media::VideoPlayer&) { prepared = true; });
        player->ErrorReceived.Add(*player, [&](media::VideoPlayer&, const std::string& _m) { error = _m; });
        player->Play();
        EXPECT_TRUE(StepUntilInRealTime(engine, [&] { return prepared || !error.empty(); }, 15.0));
        if (prepared) {
            engine.StepSeconds(1.0);
            EXPECT_EQ(player->GetFrame(), 30);
            EXPECT_EQ(player->Width(), 320);
        }
        return error;
    }

    tessel_server_test::ServerProcess server{{"--seed", tessel_server_test::SampleSeed().string(), "--content",
                                              TESSEL_SAMPLES_CONTENT}};
    settings::Settings config;
};

TEST_F(VideoPlayerHttpsTest, TheGalleryClipPlaysFromTheContentServerWithItsAuthorityTrusted) {
    config.SetList("ExtraCaCertificates", {server.CaLine()});
    EXPECT_EQ(Open(), "");
}

TEST_F(VideoPlayerHttpsTest, AnUntrustedServerIsRefusedWithAnErrorEvent) {
    EXPECT_NE(Open(), "");
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "VideoPlayer: cannot open https://"));
}

} // namespace
} // namespace tessel_test
