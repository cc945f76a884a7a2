// The interface drawn by the renderer over a 3D view: a rounded panel with a label on it,
// over a lit red cube on a plane, read back from the screen and kept as PNG (out/ in the
// build tree); the same camera rendered alone into a target shows no interface.
#include "platform/render/RenderTestSupport.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/ScreenCapture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace tessel_test {
namespace {

using render::Color32;

class UiRenderTest : public RenderTest {};

TEST_F(UiRenderTest, APanelAndATextDrawOverThe3DView) {
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
    cameraObject->GetTransform()->SetPosition({0.f, 0.f, -4.f});
    auto* camera = cameraObject->AddComponent<render::Camera>();
    camera->BackgroundColor = {0.f, 0.f, 0.3f, 1.f};
    engine::SceneObject* cube = render::CreatePrimitive(render::PrimitiveType::Cube);
    cube->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {1.f, 0.f, 0.f, 1.f};
    engine::SceneObject* floor = render::CreatePrimitive(render::PrimitiveType::Plane);
    floor->GetTransform()->SetPosition({0.f, -0.5f, 0.f});
    floor->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {0.6f, 0.6f, 0.6f, 1.f};
    engine::SceneObject* sun = engine::SceneObject::Create("Sun");
    sun->GetTransform()->SetEulerAngles({50.f, -30.f, 0.f});
    sun->AddComponent<render::Light>();

    engine::SceneObject* canvasObject = engine::SceneObject::Create("Canvas", nullptr, engine::TransformKind::Rect);
    canvasObject->AddComponent<ui::Canvas>();
    engine::SceneObject* panelObject = engine::SceneObject::Create("Panel", canvasObject->GetTransform(), engine::TransformKind::Rect);
    auto* panelRect = static_cast<engine::RectTransform*>(panelObject->GetTransform());
    panelRect->SetLayout({0, 0}, {1, 0}, {0.5f, 0}, {-40, 120}, {0, 340});  // 320 x 120, y 340..460, over the cube's top
    auto* panel = panelObject->AddComponent<ui::RoundedImage>();
    panel->Color = {1.f, 1.f, 1.f, 1.f};
    panel->Radius = 20.f;
    engine::SceneObject* labelObject = engine::SceneObject::Create("Label", panelRect, engine::TransformKind::Rect);
    static_cast<engine::RectTransform*>(labelObject->GetTransform())->SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0});
    auto* label = labelObject->AddComponent<ui::Text>();
    label->Value = "Tessel 你好";
    label->FontSize = 40;
    label->Color = {0.f, 0.f, 0.f, 1.f};
    label->Alignment = ui::TextAnchor::MiddleCenter;
    engine.Step();

    std::unique_ptr<render::Texture> screen = render::ScreenCapture::CaptureScreenshotAsTexture();
    SavePng(*screen, "ui_panel_over_3d");

    const glm::vec3 cubeCentre = camera->WorldToScreenPoint({0.f, 0.f, 0.f});
    const Color32 cubeBelow = screen->GetPixel32(int(cubeCentre.x), int(cubeCentre.y) - 10);
    EXPECT_GT(cubeBelow.r, cubeBelow.b + 30) << "the cube shows below the panel: " << cubeBelow;
    EXPECT_TRUE(Near(screen->GetPixel32(5, 600), {0, 0, 77, 255}, 2)) << "the background";
    const Color32 overCube = screen->GetPixel32(int(cubeCentre.x), 345);
    EXPECT_TRUE(Near(overCube, {255, 255, 255, 255}, 3)) << "the panel covers the cube: " << overCube;
    EXPECT_FALSE(Near(screen->GetPixel32(21, 341), {255, 255, 255, 255}, 30)) << "its corner is rounded";

    // The label's ink: dark pixels in its text rectangle (the panel inset by 10), none on the
    // panel's margin above and below it (clear of the rounded corners).
    int ink = 0, inkOutside = 0;
    for (int y = 340; y < 460; ++y)
        for (int x = 45; x < 315; ++x) {
            const bool dark = Luma(screen->GetPixel32(x, y)) < 80;
            const bool inside = y >= 350 && y < 450;
            (inside ? ink : inkOutside) += dark ? 1 : 0;
        }
    EXPECT_GT(ink, 300);
    EXPECT_EQ(inkOutside, 0);
    // Both halves of the line have ink: the Latin word and the ideographs.
    int left = 0, right = 0;
    for (int y = 350; y < 450; ++y)
        for (int x = 30; x < 330; ++x)
            if (Luma(screen->GetPixel32(x, y)) < 80) (x < 200 ? left : right) += 1;
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);

    // The camera alone into a target: the cube shows where the panel was, and no ink.
    auto target = render::RenderTarget::Create(screen->Width(), screen->Height(), 24);
    camera->TargetTexture = target.get();
    camera->Render();
    render::RenderTarget::SetActive(target.get());
    auto cameraOnly = render::Texture::Create(screen->Width(), screen->Height(), render::TextureFormat::RGB24);
    cameraOnly->ReadPixels({0, 0, screen->Width(), screen->Height()}, 0, 0);
    render::RenderTarget::SetActive(nullptr);
    camera->TargetTexture = nullptr;
    SavePng(*cameraOnly, "ui_camera_only");
    const Color32 underPanel = cameraOnly->GetPixel32(int(cubeCentre.x), 345);
    EXPECT_GT(underPanel.r, underPanel.b + 30) << "without the interface the cube shows: " << underPanel;
    int panelAlone = 0;
    for (int y = 340; y < 460; ++y)
        for (int x = 45; x < 315; ++x) {
            const Color32 c = cameraOnly->GetPixel32(x, y);
            panelAlone += (c.r > 240 && c.g > 240 && c.b > 240) ? 1 : 0;
        }
    EXPECT_EQ(panelAlone, 0) << "no panel without the interface";
}

} // namespace
} // namespace tessel_test
