// The castle sample's showcase on the road (tessel-server, the main scene, the living room):
// once placed it saves a watermarked picture and a two-second video to the album, opens a
// page and gets its WebSocket echo.
#include <gtest/gtest.h>

#include <filesystem>

#include "capture/Screenshot.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/script/ScriptDomain.h"
#include "runtime/support/Road.h"
#include "tracking/ARAlgorithmFactory.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;

template <class T>
T AskShowcase(const char* _method) {
    auto& hook = Factory::GetAlgorithmFactory().tesselHook;
    if (!hook || !hook->GetAppDomain()) throw std::runtime_error("no script domain");
    return script::Unbox<T>(hook->GetAppDomain()->InvokeStatic("Castle.Scripts.Showcase", _method));
}

// The extensions of the album's files, sorted.
std::vector<std::string> AlbumFileTypes() {
    std::vector<std::string> types;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(RecordCapture::Runtime::Screenshot::GetScreenShot().albumPath, ignored))
        types.push_back(entry.path().extension().string());
    std::sort(types.begin(), types.end());
    return types;
}

TEST(CastleShowcase, PictureAndVideoReachTheAlbumAndTheEchoComesBack) {
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
    RoadServer server;
    Road road(server);
    // The album needs the storage permission, which the app asks for at start.
    auto& permissions = road.Phone().GetPermissions();
    permissions.RequestUserPermission(RecordCapture::Runtime::Screenshot::STORAGE_PERMISSION);
    ASSERT_TRUE(road.StepUntil([&] { return permissions.HasUserAuthorizedPermission(RecordCapture::Runtime::Screenshot::STORAGE_PERMISSION); }));
    road.PointPhoneAtTable();
    road.Entry().DownloadARExperience(server.CatalogUrl("castle"), "castle");
    auto& hook = Factory::GetAlgorithmFactory().tesselHook;
    ASSERT_TRUE(road.StepUntil([&] { return hook && hook->IsInitialized(); }));
    hook->OnEvent(nullptr, "{\"type\":\"showcase\",\"page\":\"" + server.Origin() + "/pages/hello\",\"socket\":\"" +
                               server.WebSocketUrl() + "\"}");

    // Real time: a 2 s recording encoded on the software renderer takes far longer on a loaded
    // machine, so the wait is generous.
    ASSERT_TRUE(road.StepUntil([] { return AskShowcase<bool>("IsDone"); }, 240.0))
        << "album saves: " << AskShowcase<int>("AlbumSaveCount");
    EXPECT_EQ(script::ToStdString(hook->GetAppDomain()->InvokeStatic("Castle.Scripts.Showcase", "EchoReceived")), "hello castle");
    EXPECT_EQ(AlbumFileTypes(), (std::vector<std::string>{".jpg", ".mp4"}));
}

} // namespace
} // namespace tessel_test
