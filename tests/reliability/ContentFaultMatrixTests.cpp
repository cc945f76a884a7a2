// The content side of the fault matrix: a content catalog and a package fetched from
// tessel-server --faults --content, one fault at a time. A fault that spoils the bytes fails
// the operation; afterwards nothing in the device cache passes for a valid package, and the
// same package then downloads cleanly (no poisoned state). Pictures for the pages' images go
// through the same faults: a spoilt one leaves the image empty with the reason in the log.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <random>
#include <string>

#include "ServerProcess.h"
#include "pages/CreateSpriteFromURL.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/Texture.h"

namespace {

using catalog::OperationStatus;
using catalog::PackageFile;

struct ContentFault {
    const char* Name;
    const char* Faults;
    bool CatalogLoads;  // the catalog itself, fetched with this fault
    bool PackageLoads;  // the package, fetched with this fault
};

// Package faults that send the right bytes (a wrong content type) succeed; every other one
// leaves a wrong or missing body, which the catalog's checksums refuse.
const ContentFault kFaults[] = {
    {"reset", "reset", false, false},
    {"reset_mid_body", "reset=mid", false, false},
    {"truncated_body", "truncate", false, false},
    {"status_500", "status=500", false, false},
    {"status_304", "status=304", false, false},
    {"redirect_to_another_host", "redirect=127.0.0.2:9", false, false},
    {"malformed_json", "malformed-json", false, false},
    {"wrong_content_type", "wrong-type", true, true},
};

std::string Noise(size_t _size) {
    std::mt19937 random(11);
    std::string text(_size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

class ContentFaultMatrixTest : public tessel_test::CatalogTest, public ::testing::WithParamInterface<ContentFault> {
protected:
    // One server and one published package for the suite.
    static void SetUpTestSuite() {
        content = new tessel_test::TempDir();
        entry = tessel_test::BuildPackage(content->Path() / "fort", "fort",
                                          {PackageFile::FromText("FortProperty.json", R"({"TrackerType": 0})"),
                                           PackageFile::FromText("noise.bin", Noise(256 * 1024))});
        catalog::CatalogDocument doc;
        doc.Packages = {entry};
        doc.Assets = {{"FortProperty", "text", "fort", "FortProperty.json"}};
        tessel_test::WriteCatalog(content->Path() / "fort/catalog.json", doc);
        server = new tessel_server_test::ServerProcess(std::vector<std::string>{
            "--http", "--faults", "--seed", tessel_server_test::SampleSeed().string(), "--content",
            content->Path().string()});
    }
    static void TearDownTestSuite() {
        delete server;
        delete content;
        server = nullptr;
        content = nullptr;
    }

    // A local catalog whose package URL carries _spec.
    std::string CatalogWithPackageFault(const std::string& _spec) {
        catalog::CatalogDocument doc;
        catalog::PackageEntry faulted = entry;
        faulted.Url = server->Url() + (_spec.empty() ? "" : "/_fault/" + _spec) + "/content/fort/fort.zip";
        doc.Packages = {faulted};
        doc.Assets = {{"FortProperty", "text", "fort", "FortProperty.json"}, {"Noise", "mesh", "fort", "noise.bin"}};
        return tessel_test::WriteCatalog(dir / ("catalog-" + std::to_string(++catalogs) + ".json"), doc).string();
    }

    bool CacheHoldsAValidLookingEntry() {
        for (const auto& file : std::filesystem::recursive_directory_iterator(dir / "cache"))
            if (file.is_regular_file()) return true;
        return false;
    }

    static inline tessel_test::TempDir* content = nullptr;
    static inline catalog::PackageEntry entry;
    static inline tessel_server_test::ServerProcess* server = nullptr;
    int catalogs = 0;
};

TEST_P(ContentFaultMatrixTest, AFaultedTransferFailsCleanlyAndTheNextOneSucceeds) {
    const ContentFault& fault = GetParam();
    ASSERT_TRUE(server->Started()) << server->Failure();
    std::filesystem::create_directories(dir / "cache");

    {
        // The catalog published on the server, fetched with the fault in its query.
        auto remote = system.LoadContentCatalogAsync(server->Url() + "/content/fort/catalog.json?tessel-fault=" +
                                                     std::string(fault.Faults));
        Wait(remote);
        EXPECT_EQ(remote.Status() == OperationStatus::Succeeded, fault.CatalogLoads) << remote.OperationException();
    }

    auto faulted = system.LoadContentCatalogAsync(CatalogWithPackageFault(fault.Faults));
    Wait(faulted);
    ASSERT_EQ(faulted.Status(), OperationStatus::Succeeded) << faulted.OperationException();
    auto download = system.DownloadDependenciesAsync("FortProperty");
    Wait(download);
    EXPECT_EQ(download.Status() == OperationStatus::Succeeded, fault.PackageLoads) << download.OperationException();
    if (!fault.PackageLoads) {
        EXPECT_FALSE(CacheHoldsAValidLookingEntry()) << "a failed transfer left a file in the device cache";
        system.ClearResourceLocators();  // the faulted catalog would still answer for the key
        auto clean = system.LoadContentCatalogAsync(CatalogWithPackageFault(""));
        Wait(clean);
        auto again = system.LoadAssetAsync<catalog::TextAsset>("FortProperty");
        Wait(again);
        ASSERT_EQ(again.Status(), OperationStatus::Succeeded) << again.OperationException();
        EXPECT_EQ(again.Result()->GetText(), R"({"TrackerType": 0})");
        again.Release();
    }
}

TEST_P(ContentFaultMatrixTest, AFaultedPictureLeavesTheImageEmptyAndSaysWhy) {
    const ContentFault& fault = GetParam();
    ASSERT_TRUE(server->Started()) << server->Failure();
    using Kiln_UIFramework::Runtime::Common::CreateSpriteFromURL;
    // A 64 x 64 picture of noise, so that half of it does not decode.
    auto picture = render::Texture::Create(64, 64, render::TextureFormat::RGBA32);
    std::mt19937 random(5);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) picture->SetPixel(x, y, render::Color32{uint8_t(random()), uint8_t(random()), uint8_t(random()), 255});
    auto png = render::ImageCodec::EncodePng(*picture);
    ASSERT_TRUE(png) << png.Error();
    tessel_test::WriteBytes(content->Path() / "images/list.png", png.Value());
    auto* image = engine::SceneObject::Create("Picture", nullptr, engine::TransformKind::Rect)->AddComponent<ui::Image>();
    const auto errors = [&] {
        size_t count = 0;
        for (const auto& line : log.Entries()) count += line.Level == engine::LogLevel::Error;
        return count;
    };
    CreateSpriteFromURL::Create(server->Url() + "/_fault/" + fault.Faults + "/content/images/list.png", image);
    ASSERT_TRUE(StepUntil([&] { return image->GetSprite().IsValid() || errors() > 0; })) << "the picture never came";
    if (fault.PackageLoads) {
        ASSERT_TRUE(image->GetSprite().IsValid());
        EXPECT_EQ(image->GetSprite().GetTexture()->Width(), 64);
        EXPECT_EQ(errors(), 0u);
    } else {
        EXPECT_FALSE(image->GetSprite().IsValid());
        EXPECT_EQ(errors(), 1u);
    }
    // The same picture without the fault still arrives.
    CreateSpriteFromURL::Create(server->Url() + "/content/images/list.png", image);
    ASSERT_TRUE(StepUntil([&] { return image->GetSprite().IsValid(); })) << "a clean download failed after the fault";
}

INSTANTIATE_TEST_SUITE_P(Faults, ContentFaultMatrixTest, ::testing::ValuesIn(kFaults),
                         [](const auto& _info) { return std::string(_info.param.Name); });

} // namespace
