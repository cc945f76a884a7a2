// The six share operations and the album refresh reach the phone's bridge with their method,
// title and argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

#include "capture/NativeAlbumManager.h"
#include "capture/NativeShare.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "support/TestPhone.h"

namespace tessel_test {
namespace {

using RecordCapture::Runtime::NativeShare;
using device::ShareKind;

// The process id in the folder name keeps parallel test processes apart. The phone is released
// before its folder is deleted.
class NativeShareTest : public ::testing::Test {
protected:
    void SetUp() override { InstallPhone(phone, engine, {}, root); }
    void TearDown() override {
        phone.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    engine::Engine engine;
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("tessel-share-" + std::to_string(::getpid()));
    std::unique_ptr<device::Device> phone;
};

TEST_F(NativeShareTest, EachOperationReachesTheBridgeWithItsMethodTitleAndArgument) {
    struct Case {
        std::function<void(NativeShare&)> Call;
        ShareKind Kind;
        const char* Method;
        const char* Title;
        const char* Argument;
    };
    // The one-argument overloads must supply the default Chinese title for their kind, while the
    // two-argument ones must pass the caller's title through unchanged.
    const std::vector<Case> cases{
        {[](NativeShare& s) { s.ShareText("hello"); }, ShareKind::Text, "shareText", "分享文字", "hello"},
        {[](NativeShare& s) { s.ShareText("Tell", "hi"); }, ShareKind::Text, "shareText", "Tell", "hi"},
        {[](NativeShare& s) { s.ShareImage("/a/p.jpg"); }, ShareKind::Image, "shareImage", "分享图片", "/a/p.jpg"},
        {[](NativeShare& s) { s.ShareImage("Pic", "/a/q.jpg"); }, ShareKind::Image, "shareImage", "Pic", "/a/q.jpg"},
        {[](NativeShare& s) { s.ShareVideo("/a/v.mp4"); }, ShareKind::Video, "shareVideo", "分享视频", "/a/v.mp4"},
        {[](NativeShare& s) { s.ShareVideo("Clip", "/a/w.mp4"); }, ShareKind::Video, "shareVideo", "Clip", "/a/w.mp4"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Method + std::string(" ") + c.Title);
        c.Call(NativeShare::getInstance());
        // Requests pile up on the one phone across the loop, so i + 1 means that this call added
        // exactly one. It has to be an ASSERT because back() below needs a non-empty list.
        ASSERT_EQ(phone->GetBridge().Requests().size(), i + 1);
        const device::BridgeRequest& request = phone->GetBridge().Requests().back();
        EXPECT_EQ(request.What, device::BridgeRequest::Action::Share);
        EXPECT_EQ(request.Kind, c.Kind);
        // The method name is looked up from the request's kind, not read from the request itself.
        EXPECT_EQ(NativeShare::OperationOf(request.Kind).Method, c.Method);
        EXPECT_EQ(request.Title, c.Title);
        // Shared text travels in Text with no paths; a picture or video travels as a single entry
        // in Paths.
        if (c.Kind == ShareKind::Text) {
            EXPECT_EQ(request.Text, c.Argument);
            EXPECT_TRUE(request.Paths.empty());
        } else {
            EXPECT_EQ(request.Paths, std::vector<std::string>{c.Argument});
        }
    }

    // The refresh joins the same request list as the shares, so it is now the last entry.
    NativeAlbumManager::getInstance().RefreshAlbum("/dcim/x.jpg");
    const device::BridgeRequest& refresh = phone->GetBridge().Requests().back();
    EXPECT_EQ(refresh.What, device::BridgeRequest::Action::RefreshAlbum);
    EXPECT_EQ(refresh.Paths, std::vector<std::string>{"/dcim/x.jpg"});
}

} // namespace
} // namespace tessel_test
