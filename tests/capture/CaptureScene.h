#pragma once
// The capture tests' world: a stepped engine on a small phone whose storage lives under one
// folder for the whole test program (Screenshot fixes its folders at first use), emptied
// before each test; a main camera looking at a red cube over a dark blue background, a
// white interface panel across the middle of the screen, and a watermark picture whose
// pixels tell its corners apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture/WatermarkManager.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "support/TestPhone.h"

namespace tessel_test {

inline std::filesystem::path CaptureRoot() {
    return std::filesystem::temp_directory_path() / ("tessel-capture-" + std::to_string(::getpid()));
}

class CaptureScene : public ::testing::Test {
protected:
    static constexpr int ScreenWidth = 360;
    static constexpr int ScreenHeight = 640;
    // The panel covers this band of rows (bottom-up), full width.
    static constexpr int PanelBottom = 400;
    static constexpr int PanelTop = 500;

    explicit CaptureScene(engine::Engine::Settings _settings = {}) : engine(_settings) {}

    void SetUp() override {
        if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
        std::error_code ignored;
        std::filesystem::remove_all(CaptureRoot(), ignored);
        MakePhone(true, true);
        WatermarkManager::ResetForTesting();
    }
    void TearDown() override {
        WatermarkManager::ResetForTesting();
        phone.reset();
    }

    void MakePhone(bool _storageGranted, bool _asyncReadback) {
        device::DeviceProfile profile;
        profile.Screen.Width = ScreenWidth;
        profile.Screen.Height = ScreenHeight;
        profile.Screen.SafeArea = {0, 0, float(ScreenWidth), float(ScreenHeight)};
        profile.Capabilities["asyncReadback"] = _asyncReadback;
        profile.Permissions["android.permission.WRITE_EXTERNAL_STORAGE"].Granted = _storageGranted;
        profile.Permissions["android.permission.WRITE_EXTERNAL_STORAGE"].Answer = device::PermissionAnswer::Denied;
        InstallPhone(phone, engine, std::move(profile), CaptureRoot());
    }

    void BuildWorld() {
        engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->GetTransform()->SetPosition({0.f, 0.f, -4.f});
        camera = cameraObject->AddComponent<render::Camera>();
        camera->BackgroundColor = {0.f, 0.f, 0.3f, 1.f};
        engine::SceneObject* cube = render::CreatePrimitive(render::PrimitiveType::Cube);
        cube->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {1.f, 0.f, 0.f, 1.f};
        engine::SceneObject* sun = engine::SceneObject::Create("Sun");
        sun->GetTransform()->SetEulerAngles({50.f, -30.f, 0.f});
        sun->AddComponent<render::Light>();

        engine::SceneObject* canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
        canvasObject->AddComponent<ui::Canvas>();
        engine::SceneObject* panelObject = engine::SceneObject::Create("Panel", canvasObject->GetTransform(), engine::TransformKind::Rect);
        static_cast<engine::RectTransform*>(panelObject->GetTransform())
            ->SetLayout({0, 0}, {1, 0}, {0.5f, 0}, {0, float(PanelTop - PanelBottom)}, {0, float(PanelBottom)});
        panelObject->AddComponent<ui::Image>()->Color = {1.f, 1.f, 1.f, 1.f};
    }

    // 24 x 16: green on the left half, magenta on the right, its bottom-left pixel fully
    // transparent yellow (copied as it is: no blending).
    static std::unique_ptr<render::Texture> MakeWatermark() {
        auto mark = render::Texture::Create(24, 16, render::TextureFormat::RGBA32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                mark->SetPixel(x, y, x < 12 ? render::Color32{0, 255, 0, 255} : render::Color32{255, 0, 255, 255});
        mark->SetPixel(0, 0, render::Color32{255, 255, 0, 0});
        mark->Apply();
        return mark;
    }
    static constexpr int MarkWidth = 24, MarkHeight = 16;

    engine::Engine engine;
    engine::LogCapture log;
    std::unique_ptr<device::Device> phone;
    render::Camera* camera = nullptr;
};

inline bool Close(render::Color32 _a, render::Color32 _b, int _tolerance = 8) {
    return std::abs(int(_a.r) - int(_b.r)) <= _tolerance && std::abs(int(_a.g) - int(_b.g)) <= _tolerance &&
           std::abs(int(_a.b) - int(_b.b)) <= _tolerance;
}

} // namespace tessel_test

namespace render {
inline std::ostream& operator<<(std::ostream& _out, const Color32& _c) {
    return _out << "(" << int(_c.r) << ", " << int(_c.g) << ", " << int(_c.b) << ", " << int(_c.a) << ")";
}
} // namespace render
