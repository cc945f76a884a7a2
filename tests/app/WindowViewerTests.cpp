// tessel-viewer --window as a user starts it, on the test's Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/render/ImageCodec.h"
#include "support/ProgramRun.h"

namespace {

using tessel_test::ProgramResult;
using tessel_test::RunProgram;

bool Has(const std::string& _text, const std::string& _part) { return _text.find(_part) != std::string::npos; }

// The window's picture (the --window-screenshot PNG): 360 x 800, the reference phone's
// 1080 x 2400 screen at the window's 800 pixels of height. At() counts rows from the top, as
// the window and xdotool do (decoded images are bottom-up).
struct WindowPicture {
    render::DecodedImage Image;
    std::vector<int> At(int _x, int _y) const {
        const size_t row = size_t(Image.Height - 1 - _y);
        const uint8_t* p = Image.Data.data() + (row * size_t(Image.Width) + size_t(_x)) * 4;
        return {p[0], p[1], p[2]};
    }
    bool IsButtonBlue(int _x, int _y) const {
        const auto p = At(_x, _y);
        return p[2] > 180 && p[0] < 80;
    }
};

WindowPicture ReadPicture(const std::filesystem::path& _file) {
    std::ifstream in(_file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = render::ImageCodec::DecodePngPixels(bytes, render::TextureFormat::RGBA32);
    if (!image.Ok()) throw std::runtime_error("no PNG: " + image.Error());
    return {std::move(image).Value()};
}

std::string CommandOutput(const std::string& _command) {
    std::string out;
    if (FILE* pipe = popen(_command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

TEST(WindowViewerTest, TheWindowShowsTheFirstPageAndAClickOnItsButtonReachesThePresenter) {
    tessel_test::TempDir dir;
    const auto shot = dir / "window.png";
    // Phones that have launched before ("FirstLaunched" "true") open the home page. With the
    // camera allowed and a server address nothing answers at, its sign-in fails at once and
    // the error page, a light page with one blue button, comes up. A short tour on each data
    // folder stores the launch.
    const auto tour = dir / "seed.json";
    std::ofstream(tour) << R"({"format": "tessel-tour", "version": 1, "store": {"Language": "en", "FirstLaunched": "true"},
                              "steps": [{"do": "wait", "seconds": 0.1}]})";
    const auto profile = dir / "profile.json";
    std::ofstream(profile) << R"({"permissions": {"android.permission.CAMERA": {"granted": true}}})";
    const auto settings = dir / "settings.json";
    std::ofstream(settings) << R"({"BaseUrl": "https://127.0.0.1:9"})";
    for (const char* phone : {"phone", "phone2"}) {
        const ProgramResult seeded = RunProgram(TESSEL_VIEWER_BINARY, {"--tour", tour.string(), "--out", (dir / "seed").string(),
                                                                       "--data", (dir / phone).string()},
                                                {}, 120);
        ASSERT_EQ(seeded.Code, 0) << seeded.Stdout << seeded.Stderr;
    }
    const ProgramResult run = RunProgram(TESSEL_VIEWER_BINARY, {"--window", "--window-screenshot", shot.string(), "--frames", "90",
                                                                "--data", (dir / "phone").string(), "--profile", profile.string(),
                                                                "--settings", settings.string()},
                                         {}, 120);
    ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
    EXPECT_TRUE(Has(run.Stdout, "the phone (1080x2400) in a window")) << run.Stdout;

    const WindowPicture picture = ReadPicture(shot);
    ASSERT_EQ(picture.Image.Width, 360);
    ASSERT_EQ(picture.Image.Height, 800);
    // The page, not the camera's view: its light background at the top and bottom and its
    // blue "Try again" button.
    for (int y : {5, 400, 795}) EXPECT_GT(picture.At(5, y)[0], 230) << "row " << y;
    glm::ivec2 low{360, 800}, high{-1, -1};
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 360; ++x)
            if (picture.IsButtonBlue(x, y)) low = glm::min(low, glm::ivec2(x, y)), high = glm::max(high, glm::ivec2(x, y));
    ASSERT_GE(high.x, 0) << "no blue button in the window";
    EXPECT_GT((high - low).x, 30);
    EXPECT_GT((high - low).y, 10);
    const glm::ivec2 button = (low + high) / 2;

    // A second run, clicked with the real mouse on the button while it lives; the presenter
    // dispatches the command (the error page forwards every click as "command"), as its log
    // line shows.
    std::future<ProgramResult> clicked = std::async(std::launch::async, [&] {
        return RunProgram(TESSEL_VIEWER_BINARY, {"--window", "--window-screenshot", (dir / "after.png").string(), "--frames", "240",
                                                 "--data", (dir / "phone2").string(), "--profile", profile.string(),
                                                 "--settings", settings.string()},
                          {}, 120);
    });
    const std::string click = "xdotool search --name '^Tessel viewer$' mousemove --window %1 " + std::to_string(button.x) + " " +
                              std::to_string(button.y) + " click 1 >/dev/null 2>&1";
    while (clicked.wait_for(std::chrono::milliseconds(400)) != std::future_status::ready) CommandOutput(click);
    const ProgramResult after = clicked.get();
    ASSERT_EQ(after.Code, 0) << after.Stdout << after.Stderr;
    EXPECT_TRUE(Has(after.Stdout + after.Stderr, "Page command 'command' on ErrorPage")) << after.Stdout << after.Stderr;
}

TEST(WindowViewerTest, WithoutADisplayTheViewerSaysSoAndExitsWithOne) {
    tessel_test::TempDir dir;
    const ProgramResult run =
        RunProgram(TESSEL_VIEWER_BINARY, {"--window", "--data", (dir / "phone").string()}, {"DISPLAY", "WAYLAND_DISPLAY"}, 60);
    EXPECT_EQ(run.Code, 1) << run.Stdout << run.Stderr;
    EXPECT_TRUE(Has(run.Stderr, "tessel-viewer: no display for the window (set DISPLAY, or run under xvfb-run)")) << run.Stderr;
}

// The window with a camera that is not there: the run ends with the camera's reason.
TEST(WindowViewerTest, ACameraThatDoesNotOpenEndsTheWindowRunWithOne) {
    tessel_test::TempDir dir;
    const ProgramResult run =
        RunProgram(TESSEL_VIEWER_BINARY, {"--window", "--camera", "/dev/video63", "--data", (dir / "phone").string()}, {}, 60);
    EXPECT_EQ(run.Code, 1) << run.Stdout << run.Stderr;
    EXPECT_TRUE(Has(run.Stderr, "tessel-viewer: the main scene did not boot: camera /dev/video63: cannot open: No such file or directory"))
        << run.Stderr;
}

} // namespace
