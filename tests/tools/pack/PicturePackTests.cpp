// tessel-pack pictures: the picture library package and its referenceimagelibrary.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "PackRun.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/json/Codec.h"
#include "runtime/ARExperienceDetail.h"

namespace tessel_pack_test {
namespace {

using TesselModule::Runtime::Cores::Commom::ARExperienceDetail;

// Relative to the --out folder; the description and the bundle are both looked up here.
const fs::path LibraryFolder = "nimbo/project/mono/resource/android";

// The documented identity: the first 16 bytes of SHA-256("tessel-picture\n" + name + "\n" + bytes).
std::string ExpectedGuid(const std::string& _name, const std::vector<std::uint8_t>& _image) {
    // The input is one run of bytes: for the flyer it is "tessel-picture\nflyer\n" followed by the
    // whole JPEG file. The name is the sidecar key without the extension, so equal image bytes
    // under two names still give different guids.
    std::vector<std::uint8_t> input;
    const std::string head = "tessel-picture\n" + _name + "\n";
    input.insert(input.end(), head.begin(), head.end());
    input.insert(input.end(), _image.begin(), _image.end());
    return catalog::VersionHash(input);
}

// gtest builds a new fixture object for each test, so every test starts from its own valid folder:
// a sidecar, one PNG and one JPEG. Tests either pack that folder as it is or damage a copy of it.
class PicturePack : public ::testing::Test {
protected:
    void SetUp() override {
        // The poster is listed before the flyer on purpose of the ordering check: the library is
        // expected to hold the flyer first, which sidecar order would not give.
        WriteFile(source / "pictures.json",
                  R"({"format": "tessel-pictures", "version": 1, "bundle": "cards", "pictures": {"poster": 0.42, "flyer": 0.21}})");
        WriteFile(source / "poster.png", MakePng(64, 48));
        WriteFile(source / "flyer.jpg", MakeJpeg(40, 40));
    }

    PackResult Pack(const fs::path& _folder, const fs::path& _out) {
        return RunPack({"pictures", _folder.string(), "--out", _out.string()});
    }

    // Must stay declared before source and out, whose initialisers use it; members are initialised
    // in declaration order.
    TempFolder temp;
    fs::path source = temp / "pictures";
    fs::path out = temp / "out";
};

TEST_F(PicturePack, DescriptionDecodesAndCarriesThePackagesHashAndCrc) {
    PackResult run = Pack(source, out);
    ASSERT_EQ(run.Code, 0) << run.Stderr;
    // Decoding into the runtime's own type, not loose JSON, shows that the written file fits
    // ARExperienceDetail.
    auto detail = json::Decode<ARExperienceDetail>(ReadText(out / LibraryFolder / "referenceimagelibrary.json"));
    ASSERT_TRUE(detail) << detail.Error();
    EXPECT_EQ(detail->BundleName, "cards");
    ASSERT_EQ(detail->AddressableName, std::vector<std::string>{"ReferenceImageLibrary"});
    const fs::path bundle = out / LibraryFolder / (detail->BundleName + ".bundle");
    // Computed afresh from the bundle on disk, so the recorded hash and CRC are compared with the
    // bytes really written.
    auto sums = catalog::ChecksumFile(bundle);
    ASSERT_TRUE(sums) << sums.Error();
    EXPECT_EQ(detail->BundleDetails.m_Hash, catalog::VersionHashFromSha256(sums->Sha256));
    EXPECT_EQ(detail->BundleDetails.m_Crc, sums->Crc32);
    EXPECT_EQ(detail->BundleDetails.m_FileName, "cards.bundle");

    // The package: its index names the library asset, the library names both pictures.
    auto archive = catalog::PackageArchive::Open(bundle);
    ASSERT_TRUE(archive) << archive.Error();
    auto index = nlohmann::json::parse(archive->ReadText("tessel-package.json").Value());
    ASSERT_EQ(index["assets"].size(), 1u);
    EXPECT_EQ(index["assets"][0]["key"], "ReferenceImageLibrary");
    EXPECT_EQ(index["assets"][0]["type"], "referenceImageLibrary");
    EXPECT_EQ(index["assets"][0]["path"], detail->AssetsName.at(0));
    // The path comes from the index, so the test walks the same chain as a reader: index, library,
    // then each texture.
    auto library = nlohmann::json::parse(archive->ReadText(index["assets"][0]["path"].get<std::string>()).Value());
    const auto& images = library["images"];
    ASSERT_EQ(images.size(), 2u);
    const std::vector<std::tuple<std::string, std::string, double>> expected = {{"flyer", "flyer.jpg", 0.21},
                                                                               {"poster", "poster.png", 0.42}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, file, width] = expected[i];
        EXPECT_EQ(images[i]["name"], name);  // ordered by name
        EXPECT_DOUBLE_EQ(images[i]["width"].get<double>(), width);
        EXPECT_EQ(images[i]["guid"], ExpectedGuid(name, ReadBytes(source / file)));
        // The texture entry must equal the source file byte for byte; a re-encoded image would
        // fail here.
        EXPECT_EQ(archive->Read(images[i]["texture"].get<std::string>()).Value(), ReadBytes(source / file));
    }
}

TEST_F(PicturePack, PackingTwiceGivesIdenticalBytes) {
    ASSERT_EQ(Pack(source, out).Code, 0);
    ASSERT_EQ(Pack(source, temp / "again").Code, 0);
    // Snapshot keys are relative paths, so two different output roots can compare equal. Anything
    // that varies between runs, such as a timestamp in the output, would break this.
    EXPECT_EQ(Snapshot(out), Snapshot(temp / "again"));
}

TEST_F(PicturePack, BadInputIsRefusedNamingTheFile) {
    // File is joined to the damaged folder and the full path is searched for in stderr. As a
    // substring match, "poster" accepts either poster.png or poster.jpg.
    struct Refusal {
        const char* Case;
        std::function<void(const fs::path&)> Break;
        const char* File;
        const char* Phrase;
    };
    const std::vector<Refusal> cases = {
        {"no sidecar", [](const fs::path& d) { fs::remove(d / "pictures.json"); }, "pictures.json", "missing"},
        {"picture without a width", [](const fs::path& d) { WriteFile(d / "card.png", MakePng(8, 8)); }, "card.png", "no width"},
        {"width without a picture",
         [](const fs::path& d) {
             // "menu" has a width but no image file, so the sidecar is the file blamed.
             WriteFile(d / "pictures.json", R"({"format": "tessel-pictures", "version": 1, "pictures": {"poster": 0.4, "flyer": 0.2, "menu": 0.1}})");
         },
         "pictures.json", "'menu'"},
        {"zero width",
         [](const fs::path& d) {
             WriteFile(d / "pictures.json", R"({"format": "tessel-pictures", "version": 1, "pictures": {"poster": 0, "flyer": 0.2}})");
         },
         "pictures.json", "positive"},
        {"unreadable picture", [](const fs::path& d) { WriteFile(d / "poster.png", "garbage"); }, "poster.png", "unreadable PNG"},
        {"two images of one picture", [](const fs::path& d) { WriteFile(d / "poster.jpg", MakeJpeg(8, 8)); }, "poster", "second image"},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.Case);
        // A new folder for each case keeps one case's damage out of the next and leaves source
        // intact.
        TempFolder scratch;
        const fs::path folder = scratch / "pictures";
        fs::copy(source, folder, fs::copy_options::recursive);
        refusal.Break(folder);
        PackResult run = Pack(folder, scratch / "out");
        // Exactly 1 means an orderly refusal; RunPack gives -1 when the process did not exit
        // normally.
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Stderr.find((folder / refusal.File).string()), std::string::npos) << run.Stderr;
        EXPECT_NE(run.Stderr.find(refusal.Phrase), std::string::npos) << run.Stderr;
        // A refused run must leave no output folder behind, not even an empty one.
        EXPECT_FALSE(fs::exists(scratch / "out"));
    }
}

} // namespace
} // namespace tessel_pack_test
