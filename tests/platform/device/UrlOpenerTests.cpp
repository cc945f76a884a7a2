/*
 * Tests how URLs and shared files leave the program. The openers share one contract: Open returns
 * whether the URL was accepted and records the request either way, so tests read the outcome from
 * the list. The bridge records its requests too and, when given an opener, passes shared files on
 * to it. The launching opener runs with a missing program or a harmless one, so no browser starts.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "DeviceTestSupport.h"
#include "platform/device/DesktopBridge.h"
#include "platform/device/RecordingUrlOpener.h"
#include "platform/device/XdgUrlOpener.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"

namespace device {
namespace {
namespace fs = std::filesystem;

TEST(XdgUrlOpener, RefusesUrlsThatAreNotPlainArguments) {
    // The handler path does not exist: should a refusal fail, nothing launches anyway.
    XdgUrlOpener opener("/nonexistent/tessel-test/xdg-open");
    engine::LogCapture capture;
    const std::string bad[] = {"", "-", "--help", "-e=/bin/sh", std::string("https://a\0b", 11)};
    for (const std::string& url : bad) EXPECT_FALSE(opener.Open(url)) << url;

    ASSERT_EQ(opener.Requests().size(), std::size(bad));
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_EQ(opener.Requests()[i].Url, bad[i]);
        EXPECT_FALSE(opener.Requests()[i].Accepted);
    }
    EXPECT_EQ(capture.Count(engine::LogLevel::Warning), std::size(bad));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "OpenURL refused: the URL starts with '-'"));
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 0u); // refused before any launch attempt
}

TEST(XdgUrlOpener, AMissingHandlerFailsAndLogs) {
    XdgUrlOpener opener("/nonexistent/tessel-test/xdg-open");
    engine::LogCapture capture;
    // A program that can't be started must be reported by Open itself, not discovered later.
    EXPECT_FALSE(opener.Open("https://example.com/"));
    EXPECT_FALSE(opener.Requests().back().Accepted);
    EXPECT_TRUE(capture.ContainsPart(engine::LogLevel::Error, "could not be started"));
}

TEST(XdgUrlOpener, PassesTheUrlAsOneArgumentWithoutAShell) {
    // `touch` stands in for xdg-open: the file it creates shows the exact argument.
    testing::TempFolder folder;
    // A shell would split this name at the spaces and the semicolon and run the commands in it,
    // leaving a file called "pwned".
    const fs::path target = folder.Path() / "a b; touch pwned $(echo x) `id`";
    XdgUrlOpener opener("touch");
    ASSERT_TRUE(opener.Open(target.string()));
    EXPECT_TRUE(opener.Requests().back().Accepted);
    // Open doesn't promise that the program has finished, so the file is polled for up to 500
    // times 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(target));
    // A stray file could land beside the target or in the working directory, so both are checked.
    EXPECT_FALSE(fs::exists(folder.Path() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(RecordingUrlOpener, RecordsWhatItIsGiven) {
    RecordingUrlOpener opener;
    EXPECT_TRUE(opener.Open("https://example.com/#/privacy?lang=en"));
    // The recording opener applies the same leading '-' rule, so tests that use it see the same
    // refusal.
    EXPECT_FALSE(opener.Open("-x"));
    ASSERT_EQ(opener.Requests().size(), 2u);
    EXPECT_EQ(opener.Requests()[0].Url, "https://example.com/#/privacy?lang=en");
    EXPECT_TRUE(opener.Requests()[0].Accepted);
    EXPECT_FALSE(opener.Requests()[1].Accepted);
}

TEST(DesktopBridge, RecordsAlbumRefreshesAndShares) {
    DesktopBridge bridge;
    bridge.RefreshAlbum("/data/DCIM/photo.jpg");
    bridge.Share(ShareKind::Video, {"/data/files/clip.mp4"}, "", "Share video");
    bridge.Share(ShareKind::Text, {}, "look at this", "Share");

    const auto& r = bridge.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].What, BridgeRequest::Action::RefreshAlbum);
    EXPECT_EQ(r[0].Paths, std::vector<std::string>{"/data/DCIM/photo.jpg"});
    EXPECT_EQ(r[1].What, BridgeRequest::Action::Share);
    EXPECT_EQ(r[1].Kind, ShareKind::Video);
    EXPECT_EQ(r[1].Paths, std::vector<std::string>{"/data/files/clip.mp4"});
    EXPECT_EQ(r[1].Title, "Share video");
    EXPECT_EQ(r[2].Kind, ShareKind::Text);
    EXPECT_EQ(r[2].Text, "look at this");

    // An image share needs at least one path, whereas the text share above is valid without any.
    EXPECT_THROW(bridge.Share(ShareKind::Image, {}, "", "Share"), engine::PreconditionError);
}

TEST(DesktopBridge, OpensTheSharedFileWithTheOpener) {
    RecordingUrlOpener opener;
    DesktopBridge bridge(&opener);
    bridge.Share(ShareKind::Image, {"-shot.jpg", "second.jpg"}, "", "Share image");
    bridge.Share(ShareKind::Text, {}, "text only", "Share");
    ASSERT_EQ(opener.Requests().size(), 1u);
    // The name is made absolute before it reaches the opener, which would refuse it for its
    // leading '-'. The count of one shows that the second image and the text share open nothing.
    EXPECT_EQ(opener.Requests()[0].Url, (fs::current_path() / "-shot.jpg").string());
    EXPECT_TRUE(opener.Requests()[0].Accepted);
}

} // namespace
} // namespace device
