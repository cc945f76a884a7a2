// Pictures and the album through the script API, on the capture module (test experience
// "ApiTests"): the watermark a picture takes, and the album's refusals kept.
#include <gtest/gtest.h>

#include <fstream>

#include "ScriptApiFixture.h"
#include "capture/Screenshot.h"
#include "capture/WatermarkManager.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/Texture.h"
#include "runtime/ARAlgorithmEntry.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;
using engine::LogLevel;

// A square texture owned by the caller. The size serves as its identity: the test tells one
// watermark from another by its width.
std::unique_ptr<render::Texture> Mark(int _size) {
    auto mark = render::Texture::Create(_size, _size, render::TextureFormat::RGBA32);
    mark->Apply();
    return mark;
}

size_t FileCount(const fs::path& _folder) {
    // With the error code a folder that does not exist yields no entries instead of throwing, so a
    // missing album counts as 0 files. Subfolders are neither counted nor entered.
    std::error_code ignored;
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(_folder, ignored)) count += entry.is_regular_file();
    return count;
}

class ScriptApiCaptureTest : public ScriptApiTest {
protected:
    void SetUp() override {
        // The skip returns before the base SetUp has run, yet googletest still calls TearDown,
        // which therefore has to cope with an empty host and phone.
        if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
        // The profile has to be filled in before the base SetUp, which installs the phone from it.
        profile.Screen.Width = 120;
        profile.Screen.Height = 200;
        profile.Permissions[RecordCapture::Runtime::Screenshot::STORAGE_PERMISSION].Granted = true;
        ScriptApiTest::SetUp();
        // The watermark is static state that outlives a test, so it is reset here and again in
        // TearDown.
        WatermarkManager::ResetForTesting();
        engine::SceneObject::Create("Entry")->AddComponent<TesselModule::Runtime::Cores::ARAlgorithmEntry>();
        engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->AddComponent<render::Camera>();
    }
    void TearDown() override {
        WatermarkManager::ResetForTesting();
        ScriptApiTest::TearDown();
    }
    script::ManagedObject* Handle(render::Texture& _texture) {
        return host->GetAppDomain()->NewObjectHandle("Engine.Texture2D", &_texture);
    }
};

TEST_F(ScriptApiCaptureTest, APictureWithoutWatermarkKeepsTheEarlierOneAndTheAlbumRefusalsStay) {
    auto earlier = Mark(8);
    WatermarkManager::SetWatermark(*earlier);
    Call("TakePicture", {nullptr});
    EXPECT_EQ(StepUntilNoted(), "picture=True,True;");
    ASSERT_NE(WatermarkManager::Watermark(), nullptr);
    // The picture was taken with a null watermark, so the 8 wide mark set earlier must still be
    // there; the 4 wide one passed next replaces it.
    EXPECT_EQ(WatermarkManager::Watermark()->Width(), 8);

    auto given = Mark(4);
    Call("TakePicture", {Handle(*given)});
    EXPECT_EQ(StepUntilNoted(), "picture=True,True;");
    EXPECT_EQ(WatermarkManager::Watermark()->Width(), 4);

    const fs::path album = RecordCapture::Runtime::Screenshot::GetScreenShot().albumPath;
    bool refusedDestroy = true;
    // Strings go to the script as managed objects, a bool as the address of its value. The answer
    // stays True although destroying was asked for, whereas the accepted save below turns it to
    // False.
    EXPECT_EQ(Call("SavePicture", {Text("../outside"), &refusedDestroy}), "True");  // refused: nothing written or destroyed
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "file-name prefix refused"));
    EXPECT_EQ(FileCount(album), 0u);
    bool destroy = true;
    EXPECT_EQ(Call("SavePicture", {Text("shot"), &destroy}), "False");
    EXPECT_EQ(FileCount(album), 1u);

    // Only files of the app's own storage reach the album.
    const fs::path outside = dir / "elsewhere.jpg";
    // The temporary stream closes at the end of this statement, so a complete file exists and the
    // refusal is about where it lies, beside the phone's folder and not in it.
    std::ofstream(outside) << "not ours";
    Call("SaveFile", {Text(outside.string()), Text("copy")});
    EXPECT_TRUE(log.ContainsPart(LogLevel::Error, "SaveFileToAlbum: source refused"));
    EXPECT_EQ(FileCount(album), 1u);
}

} // namespace
} // namespace tessel_test
