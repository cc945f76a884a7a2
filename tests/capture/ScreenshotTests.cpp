// Captures with and without the interface, the watermark on them, where and under which
// names they are written, the album's permission and media-scan requests, and the copy of
// finished files into the album.
#include <fstream>
#include <iterator>

#include "CaptureScene.h"
#include "capture/Screenshot.h"
#include "platform/engine/Behaviour.h"
#include "platform/render/ImageCodec.h"

namespace tessel_test {
namespace {

namespace fs = std::filesystem;
using RecordCapture::Runtime::Screenshot;
using render::Color32;
using FileType = Screenshot::SavingFileType;

// std::tm counts years from 1900 and months from 0, so March is stored as 2. The arguments are
// ordinary calendar numbers.
std::tm At(int _year, int _month, int _day, int _hour, int _minute, int _second) {
    std::tm t{};
    t.tm_year = _year - 1900;
    t.tm_mon = _month - 1;
    t.tm_mday = _day;
    t.tm_hour = _hour;
    t.tm_min = _minute;
    t.tm_sec = _second;
    return t;
}

// Through the error code a missing folder gives an empty list instead of an exception, so a test
// can ask about an album that was never created. Subfolders are not entered, and sorting removes
// the unspecified directory order.
std::vector<fs::path> FilesIn(const fs::path& _folder) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(_folder, ignored))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void WriteFile(const fs::path& _path, const std::string& _content) {
    fs::create_directories(_path.parent_path());
    std::ofstream(_path, std::ios::binary) << _content;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& _path) {
    std::ifstream in(_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScreenshotTest : public CaptureScene {
protected:
    void SetUp() override {
        CaptureScene::SetUp();
        // A skip inside the base SetUp returns from that function only, so it has to be checked
        // again before going on.
        if (IsSkipped()) return;
        // Freezes the clock at 5 March 2024, 09:07:02, which makes each file name predictable:
        // "shot" becomes "shot202435972".
        shot().LocalTime = [] { return At(2024, 3, 5, 9, 7, 2); };
    }
    void TearDown() override {
        // The Screenshot object is shared by the whole program, so the real clock is put back for
        // whatever runs next.
        shot().LocalTime = [] {
            const std::time_t now = std::time(nullptr);
            std::tm t{};
            localtime_r(&now, &t);
            return t;
        };
        CaptureScene::TearDown();
    }
    static Screenshot& shot() { return Screenshot::GetScreenShot(); }
    fs::path Album() const { return phone->GetDataRoot().AlbumPath(); }
    fs::path Sandbox() const { return phone->GetDataRoot().PersistentDataPath(); }
    size_t Refreshes() const {
        size_t n = 0;
        // The comparison adds 0 or 1, so other kinds of bridge request are passed over.
        for (const auto& r : phone->GetBridge().Requests()) n += r.What == device::BridgeRequest::Action::RefreshAlbum;
        return n;
    }
    // The watermark's expected place on a screen-sized capture (bottom-right, 20-pixel margins).
    static constexpr int MarkLeft = ScreenWidth - MarkWidth - 20;
    static constexpr int MarkBottom = 20;

    // The mark covers columns 316..339 and rows 20..35. Pixels inside it are compared with
    // tolerance 0, because the stamp is a plain copy; those outside allow 3 for rounding in the
    // rendered background.
    static void ExpectWatermark(const render::Texture& _image, const char* _what) {
        SCOPED_TRACE(_what);
        EXPECT_TRUE(Close(_image.GetPixel32(MarkLeft + 1, MarkBottom + 1), {0, 255, 0, 255}, 0)) << _image.GetPixel32(MarkLeft + 1, MarkBottom + 1);
        EXPECT_TRUE(Close(_image.GetPixel32(MarkLeft + MarkWidth - 1, MarkBottom + MarkHeight - 1), {255, 0, 255, 255}, 0));
        // Close ignores alpha, so this checks the colour alone: blending a fully transparent pixel
        // would have left the dark blue background here.
        EXPECT_TRUE(Close(_image.GetPixel32(MarkLeft, MarkBottom), {255, 255, 0, 0}, 0))
            << "a transparent pixel replaces the image's: " << _image.GetPixel32(MarkLeft, MarkBottom);
        // Just outside the stamp: the scene's background, untouched.
        EXPECT_TRUE(Close(_image.GetPixel32(MarkLeft + MarkWidth, MarkBottom), {0, 0, 77, 255}, 3));
        // One pixel above the stamp and one diagonally below its left corner, which together with
        // the pixel to its right catch a stamp that is shifted or too large.
        EXPECT_TRUE(Close(_image.GetPixel32(MarkLeft, MarkBottom + MarkHeight), {0, 0, 77, 255}, 3));
        EXPECT_TRUE(Close(_image.GetPixel32(MarkLeft - 1, MarkBottom - 1), {0, 0, 77, 255}, 3));
    }
};

TEST_F(ScreenshotTest, TheInterfaceShowsOnlyInCapturesWithItAndTheWatermarkStaysOnLaterCaptures) {
    BuildWorld();
    engine.Step();
    const int panelRow = (PanelBottom + PanelTop) / 2;

    // Both captures come from the same drawn frame, so the interface is the only thing that can
    // differ between them.
    auto without = shot().GetScreenshot(false);
    auto with = shot().GetScreenshot(true);
    ASSERT_EQ(without->Width(), ScreenWidth);
    ASSERT_EQ(without->Height(), ScreenHeight);
    EXPECT_EQ(without->Format(), render::TextureFormat::RGB24);
    // Column 10 in the panel's middle row, 450, is clear of the cube and the watermark, so only
    // the panel can change its colour.
    EXPECT_TRUE(Close(without->GetPixel32(10, panelRow), {0, 0, 77, 255}, 3)) << "no panel: " << without->GetPixel32(10, panelRow);
    EXPECT_TRUE(Close(with->GetPixel32(10, panelRow), {255, 255, 255, 255}, 3)) << "the panel: " << with->GetPixel32(10, panelRow);
    // The cube's shade depends on the light, so red is compared with blue instead of with a fixed
    // colour.
    const Color32 cube = without->GetPixel32(ScreenWidth / 2, ScreenHeight / 2);
    EXPECT_GT(cube.r, cube.b + 30) << "the content shows: " << cube;
    // SetUp reset the watermark slot, so this capture must show bare background where the mark
    // will go.
    EXPECT_TRUE(Close(without->GetPixel32(MarkLeft + 1, MarkBottom + 1), {0, 0, 77, 255}, 3)) << "no watermark yet";

    auto mark = MakeWatermark();
    WatermarkManager::SetWatermark(*mark);
    mark.reset();  // the slot keeps its own copy
    auto withoutMarked = shot().GetScreenshot(false);
    auto withMarked = shot().GetScreenshot(true);
    ExpectWatermark(*withMarked, "with the interface");
    {
        // RGB24 keeps the colour channels only.
        SCOPED_TRACE("without the interface");
        EXPECT_TRUE(Close(withoutMarked->GetPixel32(MarkLeft + 1, MarkBottom + 1), {0, 255, 0, 255}, 0));
        EXPECT_TRUE(Close(withoutMarked->GetPixel32(MarkLeft, MarkBottom), {255, 255, 0, 255}, 0));
        EXPECT_TRUE(Close(withoutMarked->GetPixel32(MarkLeft + MarkWidth, MarkBottom), {0, 0, 77, 255}, 3));
    }

    // A new frame is drawn and no watermark is set again, so the mark seen below can only come
    // from the slot.
    engine.Step();
    auto later = shot().GetScreenshot(true);
    ExpectWatermark(*later, "a later capture without a watermark argument");
}

TEST_F(ScreenshotTest, AWatermarkThatDoesNotFitIsClippedToTheImage) {
    auto mark = MakeWatermark();  // 24 x 16
    WatermarkManager::SetWatermark(*mark);
    struct Case {
        int Width, Height;
    };
    // At 30 x 30 the left edge is 30 - 24 - 20 = -14, so mark columns 14..23 land on 0..9 and its
    // top rows are cut. At 50 x 25 the left edge is 6 and five rows fit. At 10 x 10 row 20 is
    // above the image and no pixel is stamped.
    for (const Case c : {Case{30, 30}, Case{50, 25}, Case{10, 10}}) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        auto image = render::Texture::Create(c.Width, c.Height, render::TextureFormat::RGBA32);
        // The mark is drawn into the given texture, and the same pointer comes back.
        ASSERT_EQ(WatermarkManager::AddWatermark(image.get()), image.get());
        const int left = c.Width - MarkWidth - 20;
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) {
                const bool covered = x >= left && x < left + MarkWidth && y >= 20 && y < 20 + MarkHeight;
                // Uncovered pixels must keep the zeros of the new texture. The comparison includes
                // alpha, so at 50 x 25 the mark's transparent yellow corner has to arrive at (6,
                // 20) with its alpha of 0.
                const Color32 expected = !covered ? Color32{0, 0, 0, 0} : mark->GetPixel32(x - left, y - 20);
                ASSERT_EQ(image->GetPixel32(x, y), expected) << x << ", " << y;
            }
    }
}

TEST_F(ScreenshotTest, TheRoutineCapturesAtTheEndOfTheFrameAndSavesToTheSandbox) {
    BuildWorld();
    // An empty behaviour is enough: it only gives the routine something to run on.
    struct Host : engine::Behaviour {};
    auto* host = engine::SceneObject::Create("Host")->AddComponent<Host>();
    std::string path;
    std::unique_ptr<render::Texture> image;
    int calls = 0;
    // The callback receives ownership of the texture and moves it out, so the image can be
    // examined after the step.
    host->StartRoutine(shot().ScreenshotRoutine(true, [&](const std::string& _path, std::unique_ptr<render::Texture> _image) {
        ++calls;
        path = _path;
        image = std::move(_image);
    }));
    // Starting the routine must not capture yet; the one Step below draws the frame and then
    // delivers the result.
    EXPECT_EQ(calls, 0) << "not before the frame was drawn";
    engine.Step();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(path, Sandbox().string() + "/shot202435972.jpg");
    const std::string bytes = ReadFile(path);
    // Decoding the saved bytes shows that the file is a real JPEG of the screen's size, not merely
    // a file with that name.
    auto decoded = render::ImageCodec::DecodeJpegPixels({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                                        render::TextureFormat::RGBA32);
    ASSERT_TRUE(decoded) << decoded.Error();
    EXPECT_EQ(decoded->Width, ScreenWidth);
    EXPECT_EQ(decoded->Height, ScreenHeight);
    ASSERT_TRUE(image);
    // Looks at the texture handed over, not at the file; white here means the interface was
    // included.
    EXPECT_TRUE(Close(image->GetPixel32(10, (PanelBottom + PanelTop) / 2), {255, 255, 255, 255}, 3));
}

TEST_F(ScreenshotTest, FileNamesAreUnpaddedAndNeverReplaceAnEarlierFile) {
    EXPECT_EQ(Screenshot::FormatFileName("shot", At(2024, 3, 5, 9, 7, 2)), "shot202435972");
    // Asking for a name does not reserve it or create a file: the first save below still gets the
    // name without a suffix.
    EXPECT_EQ(shot().GetSandboxFile("shot", FileType::image), Sandbox().string() + "/shot202435972.jpg");
    EXPECT_EQ(shot().GetAlbumFile("clip", FileType::video), Album().string() + "/clip202435972.mp4");

    auto image = render::Texture::Create(8, 8, render::TextureFormat::RGB24);
    // Two captures in the same second.
    const auto first = shot().SaveToSandbox(image.get());
    // The clock is frozen, so this save wants the name just taken and gets "_2" before the
    // extension.
    const auto second = shot().SaveToSandbox(image.get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, Sandbox().string() + "/shot202435972.jpg");
    EXPECT_EQ(*second, Sandbox().string() + "/shot202435972_2.jpg");
    // 11 January and 1 November at the same time of day make the same name.
    shot().LocalTime = [] { return At(2024, 1, 11, 8, 0, 0); };
    // The last argument is false so that the image survives for the next save.
    const auto january = shot().SaveToAlbum("shot", image.get(), false);
    shot().LocalTime = [] { return At(2024, 11, 1, 8, 0, 0); };
    // Unpadded, month 1 with day 11 and month 11 with day 1 both read "111", so both names are
    // "shot2024111800" and the later one needs the suffix.
    const auto november = shot().SaveToAlbum("shot", image.get(), false);
    ASSERT_TRUE(january && november);
    EXPECT_EQ(*january, Album().string() + "/shot2024111800.jpg");
    EXPECT_EQ(*november, Album().string() + "/shot2024111800_2.jpg");
    EXPECT_EQ(FilesIn(Album()).size(), 2u);
}

TEST_F(ScreenshotTest, APrefixThatNamesAnotherFolderIsRefusedAndNothingIsWritten) {
    auto image = render::Texture::Create(8, 8, render::TextureFormat::RGB24);
    // A real video in the data folder, so the prefix is the only possible reason for
    // SaveFileToAlbum to refuse.
    WriteFile(Sandbox() / "clip.mp4", "movie");
    const auto sandboxBefore = FilesIn(Sandbox());
    // The last prefix is built with an explicit length of 3; a plain literal would end at the zero
    // byte and be just "a".
    for (const std::string& prefix : std::vector<std::string>{"../shot", "a/b", "a\\b", "..", std::string("a\0b", 3)}) {
        SCOPED_TRACE(prefix);
        // Clearing the log for each prefix ties the error found below to this round.
        log.Clear();
        EXPECT_FALSE(shot().SaveToAlbum(prefix, image.get(), false));
        EXPECT_FALSE(shot().SaveFileToAlbum((Sandbox() / "clip.mp4").string(), prefix));
        // A refused prefix gives an empty path here, not a name inside the album.
        EXPECT_EQ(shot().GetAlbumFile(prefix, FileType::image), "");
        EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "Screenshot: file-name prefix refused"));
    }
    EXPECT_TRUE(FilesIn(Album()).empty());
    // "../shot" would have put its file in the album's parent folder, so that is checked as well.
    EXPECT_TRUE(FilesIn(Album().parent_path()).empty()) << "nothing next to the album";
    EXPECT_EQ(Refreshes(), 0u);
}

TEST_F(ScreenshotTest, AlbumWritesNeedTheStoragePermissionAndEachAsksForOneMediaScan) {
    // This phone lacks the permission and answers Denied when asked, so the save cannot obtain it
    // on the way.
    MakePhone(false, true);
    auto image = render::Texture::Create(8, 8, render::TextureFormat::RGB24);
    EXPECT_FALSE(shot().SaveToAlbum("shot", image.get(), true));
    EXPECT_TRUE(FilesIn(Album()).empty());
    EXPECT_EQ(Refreshes(), 0u);
    // The failed save was told to destroy the image but must leave it intact; the next save uses
    // it again.
    EXPECT_FALSE(image->IsDestroyed());

    MakePhone(true, true);
    const auto saved = shot().SaveToAlbum("shot", image.get(), true);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(image->IsDestroyed()) << "_needToDestroy";
    // One save, one scan request, and it names exactly the path that was returned.
    ASSERT_EQ(Refreshes(), 1u);
    EXPECT_EQ(phone->GetBridge().Requests().back().Paths, std::vector<std::string>{*saved});

    // A recording's upper-case ".MP4" is not "mp4": it is copied under a ".jpg" name.
    WriteFile(Sandbox() / "Recordings" / "clip.MP4", "upper");
    // The two names differ only in case, and both files are needed at once to compare their
    // treatment.
    WriteFile(Sandbox() / "Recordings" / "clip.mp4", "lower");
    const auto upper = shot().SaveFileToAlbum((Sandbox() / "Recordings" / "clip.MP4").string(), "video");
    const auto lower = shot().SaveFileToAlbum((Sandbox() / "Recordings" / "clip.mp4").string(), "video");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, Album().string() + "/video202435972.jpg");
    EXPECT_EQ(*lower, Album().string() + "/video202435972.mp4");
    // The contents show that each copy came from its own source, whatever extension it was given.
    EXPECT_EQ(ReadFile(*upper), "upper");
    EXPECT_EQ(ReadFile(*lower), "lower");
    EXPECT_TRUE(fs::exists(Sandbox() / "Recordings" / "clip.mp4")) << "the source stays";
    // One scan for the saved picture and one for each of the two copies.
    ASSERT_EQ(Refreshes(), 3u);
    EXPECT_EQ(phone->GetBridge().Requests().back().Paths, std::vector<std::string>{*lower});
}

TEST_F(ScreenshotTest, OnlyMediaFilesOfTheAppsDataFolderAreCopiedToTheAlbum) {
    // A real picture, so a refusal of it or of the link to it cannot be put down to a missing
    // file.
    WriteFile(CaptureRoot() / "outside.jpg", "outside");
    WriteFile(Sandbox() / "notes.txt", "private");
    // The link's own path lies inside the data folder and ends in ".jpg"; only its target lies
    // outside.
    fs::create_symlink(CaptureRoot() / "outside.jpg", Sandbox() / "link.jpg");
    const std::vector<fs::path> refused{
        Sandbox() / "prefs.sqlite",                  // the app's settings
        Sandbox() / "notes.txt",                     // not a picture or a video
        CaptureRoot() / "outside.jpg",               // outside the data folder
        Sandbox() / ".." / ".." / ".." / ".." / ".." / ".." / "outside.jpg",
        Sandbox() / "link.jpg",                      // a link out of it
        Sandbox() / "missing.jpg",
        Sandbox(),
    };
    for (const fs::path& source : refused) {
        SCOPED_TRACE(source.string());
        // Without this, an earlier source's error would satisfy the check for a later one.
        log.Clear();
        EXPECT_FALSE(shot().SaveFileToAlbum(source.string(), "copy"));
        EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "SaveFileToAlbum: source refused"));
    }
    EXPECT_TRUE(FilesIn(Album()).empty());
    // A refused copy must not ask for a media scan either.
    EXPECT_EQ(Refreshes(), 0u);
}

TEST_F(ScreenshotTest, CopyingReportsFailuresAndDeletesTheSourceOnlyAfterASuccessfulCopy) {
    // More than one buffer's worth, so the read/write loop turns.
    std::string big(Screenshot::COPY_BUFFER_BYTES + 12345, '\0');
    // The multiplication wraps through all 256 byte values, zero included, so a copy that stops at
    // a zero byte or alters line ends would not match.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    WriteFile(Sandbox() / "big.mp4", big);

    // Both failing calls ask for the source to be deleted, so the check that it survives means
    // something.
    const auto missing = shot().CopyFileToAssignPath((Sandbox() / "none.mp4").string(), (Album() / "x.mp4").string(), true);
    EXPECT_FALSE(missing);
    // Here the source can be read but the target's folder does not exist; the copy fails instead
    // of creating it.
    const auto unwritable = shot().CopyFileToAssignPath((Sandbox() / "big.mp4").string(),
                                                        (Album() / "no-such-folder" / "x.mp4").string(), true);
    EXPECT_FALSE(unwritable);
    EXPECT_TRUE(fs::exists(Sandbox() / "big.mp4")) << "a failed copy keeps its source";

    // Because the copy creates no folders, the album has to exist before the call that should
    // succeed.
    fs::create_directories(Album());
    const auto copied = shot().CopyFileToAssignPath((Sandbox() / "big.mp4").string(), (Album() / "big.mp4").string(), true);
    ASSERT_TRUE(copied) << copied.Error();
    // Comparing the whole content also covers the last, partly filled buffer of 12345 bytes.
    EXPECT_EQ(ReadFile(Album() / "big.mp4"), big);
    EXPECT_FALSE(fs::exists(Sandbox() / "big.mp4"));
}

} // namespace
} // namespace tessel_test
