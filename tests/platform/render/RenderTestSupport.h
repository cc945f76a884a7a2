#pragma once
// A stepped engine with a small simulated phone per test, the graphics device checked first
// (tests skip with the device's reason only when EGL offers no usable device), and helpers to
// read pixels and keep PNG images in the build tree for a human to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <unistd.h>

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/Texture.h"
#include "support/PixelCamera.h"
#include "support/TestPhone.h"

namespace tessel_test {

class RenderTest : public ::testing::Test {
protected:
    static constexpr int ScreenWidth = 360;
    static constexpr int ScreenHeight = 640;

    void SetUp() override {
        if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
        MakePhone(true);
    }
    void TearDown() override {
        phone.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void MakePhone(bool _asyncReadback) {
        device::DeviceProfile profile;
        profile.Screen.Width = ScreenWidth;
        profile.Screen.Height = ScreenHeight;
        profile.Screen.SafeArea = {0, 0, float(ScreenWidth), float(ScreenHeight - 30)};
        profile.Capabilities["asyncReadback"] = _asyncReadback;
        InstallPhone(phone, engine, std::move(profile), root / ("phone" + std::to_string(++phones)));
    }

    // Writes the texture as PNG under the build tree's out/ folder; returns the path.
    static std::filesystem::path SavePng(const render::Texture& _texture, const std::string& _name) {
        const std::filesystem::path folder = TESSEL_RENDER_OUT_DIR;
        std::filesystem::create_directories(folder);
        auto png = render::ImageCodec::EncodePng(_texture);
        EXPECT_TRUE(png) << png.Error();
        const std::filesystem::path path = folder / (_name + ".png");
        if (png) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return path;
    }

    // One world unit per screen pixel (support/PixelCamera.h).
    static render::Camera* AddPixelCamera() { return tessel_test::AddPixelCamera(ScreenHeight); }

    engine::Engine engine;
    engine::LogCapture log;
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("tessel-render-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<device::Device> phone;
    int phones = 0;
};

// Channel distance helpers for pixel checks.
inline bool Near(render::Color32 _a, render::Color32 _b, int _tolerance = 6) {
    return std::abs(int(_a.r) - int(_b.r)) <= _tolerance && std::abs(int(_a.g) - int(_b.g)) <= _tolerance &&
           std::abs(int(_a.b) - int(_b.b)) <= _tolerance;
}
inline int Luma(render::Color32 _c) { return (int(_c.r) * 3 + int(_c.g) * 6 + int(_c.b)) / 10; }

} // namespace tessel_test

namespace render {
inline std::ostream& operator<<(std::ostream& _out, const Color32& _c) {
    return _out << "(" << int(_c.r) << ", " << int(_c.g) << ", " << int(_c.b) << ", " << int(_c.a) << ")";
}
} // namespace render
