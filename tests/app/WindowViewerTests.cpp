// tessel-viewer --window as a user starts it, on the test's Xvfb.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/render/ImageCodec.h"
#include "support/ProgramRun.h"

namespace {

using tessel_test::ProgramResult;
using tessel_test::RunProgram;

bool Has(const std::string& _text, const std::string& _part) { return _text.find(_part) != std::string::npos; }

TEST(WindowViewerTest, TheWindowShowsThePhoneScreenOfTheMainScene) {
    tessel_test::TempDir dir;
    const auto shot = dir / "window.png";
    const ProgramResult run = RunProgram(TESSEL_VIEWER_BINARY, {"--window", "--window-screenshot", shot.string(), "--frames", "30",
                                                                "--data", (dir / "phone").string()},
                                         {}, 120);
    ASSERT_EQ(run.Code, 0) << run.Stdout << run.Stderr;
    EXPECT_TRUE(Has(run.Stdout, "the phone (1080x2400) in a window")) << run.Stdout;

    std::ifstream in(shot, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = render::ImageCodec::DecodePngPixels(bytes, render::TextureFormat::RGBA32);
    ASSERT_TRUE(image.Ok()) << image.Error();
    // The reference phone's 1080 x 2400 screen at the window's 800 pixels of height.
    EXPECT_EQ(image.Value().Width, 360);
    EXPECT_EQ(image.Value().Height, 800);
    // The camera's view of the living room, not the black of a window without a frame: the
    // wall above differs from the floor below, and nothing there is black.
    const auto at = [&](int _x, int _y) {
        const uint8_t* p = image.Value().Data.data() + (size_t(_y) * 360 + size_t(_x)) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    for (int y : {20, 400, 780}) EXPECT_GT(at(180, y)[0] + at(180, y)[1] + at(180, y)[2], 60) << "row " << y;
    EXPECT_NE(at(180, 20), at(180, 780));
}

TEST(WindowViewerTest, WithoutADisplayTheViewerSaysSoAndExitsWithOne) {
    tessel_test::TempDir dir;
    const ProgramResult run =
        RunProgram(TESSEL_VIEWER_BINARY, {"--window", "--data", (dir / "phone").string()}, {"DISPLAY", "WAYLAND_DISPLAY"}, 60);
    EXPECT_EQ(run.Code, 1) << run.Stdout << run.Stderr;
    EXPECT_TRUE(Has(run.Stderr, "tessel-viewer: no display for the window (set DISPLAY, or run under xvfb-run)")) << run.Stderr;
}

} // namespace
