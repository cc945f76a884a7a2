// What the passes draw: interface quads, the camera background, points and lines, light
// maps, and the GPU image scaler. An orthographic camera maps one world unit to one pixel
// with the screen's centre at the origin, so pixel positions are exact.
#include "RenderTestSupport.h"
#include "platform/engine/LightingSettings.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GpuImageScaler.h"
#include "platform/render/ImageServices.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/ScreenCapture.h"

namespace tessel_test {
namespace {

using render::Color32;
constexpr Color32 Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255}, White{255, 255, 255, 255},
    Black{0, 0, 0, 255}, Yellow{255, 255, 0, 255};

class DrawingTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A skip in the base SetUp only marks the test and returns from that function. Without
        // this check the code would go on to add a camera for a test that is not going to run.
        if (IsSkipped()) return;
        camera = AddPixelCamera();
    }

    // Pixels in the texture's order: bottom row first.
    static std::unique_ptr<render::Texture> Pixels(int _w, int _h, std::vector<Color32> _pixels) {
        auto texture = render::Texture::Create(_w, _h);
        // The list must hold _w * _h colours.
        texture->SetPixels32(_pixels);
        // Point filtering keeps each texel a flat block of colour, so a checked pixel never falls
        // on a blend of two texels.
        texture->SetFilterMode(render::FilterMode::Point);
        texture->Apply();
        return texture;
    }

    // The quad is one unit wide before scaling, so _size is its width in pixels under the pixel
    // camera. Unlit shading brings _color to the screen unchanged, with no light needed.
    engine::SceneObject* UnlitQuad(const glm::vec3& _position, float _size, const glm::vec4& _color) {
        engine::SceneObject* quad = render::CreatePrimitive(render::PrimitiveType::Quad);
        quad->GetTransform()->SetPosition(_position);
        quad->GetTransform()->SetLocalScale(glm::vec3(_size));
        auto material = quad->GetComponent<render::MeshRenderer>()->GetMaterial();
        material->Shading = render::ShadingMode::Unlit;
        material->Color = _color;
        return quad;
    }

    // Each call runs a whole new frame before it reads the screen, so changes made since the last
    // capture show up.
    std::unique_ptr<render::Texture> Capture() {
        engine.Step();
        return render::ScreenCapture::CaptureScreenshotAsTexture();
    }

    render::Camera* camera = nullptr;
};

// The capture reads the screen straight into the texture and the screen has no alpha: a
// background with alpha 0 still gives opaque pixels of its colour, and a second capture of the
// same frame reads the same.
TEST_F(DrawingTest, AScreenCaptureIsOpaqueWhateverTheAlphaDrawn) {
    // The channels come to 0.2, 0.4 and 0.6 times 255, which is 51, 102 and 153.
    camera->BackgroundColor = {0.2f, 0.4f, 0.6f, 0.f};
    auto first = Capture();
    // Called directly and not through Capture, because Capture would step the engine and draw a
    // new frame.
    auto second = render::ScreenCapture::CaptureScreenshotAsTexture();
    for (auto* shot : {first.get(), second.get()}) {
        const Color32 p = shot->GetPixel32(3, 3);
        EXPECT_EQ(p.a, 255);
        EXPECT_NEAR(p.r, 51, 1);
        EXPECT_NEAR(p.g, 102, 1);
        EXPECT_NEAR(p.b, 153, 1);
    }
}

TEST_F(DrawingTest, InterfaceQuadsAreTexturedClippedRoundedAndFollowTextureChanges) {
    auto texture = Pixels(2, 1, {Red, Blue});
    auto target = render::RenderTarget::Create(4, 4, 0);
    auto* targetCamera = engine::SceneObject::Create("Target Camera")->AddComponent<render::Camera>();
    targetCamera->TargetTexture = target.get();
    // Nothing else in the first capture is yellow, so a yellow pixel there can only have come
    // through this target.
    targetCamera->BackgroundColor = {1.f, 1.f, 0.f, 1.f};

    // The provider is called again for the second capture, which is how the changed texture gets
    // drawn. It holds the texture and the target by reference, so both have to outlive the
    // captures.
    render::FrameRenderer::Current().AddUiProvider(5, [&](render::UiDrawList& _list) {
        // Rectangles are x, y, width and height, with y counted up from the bottom as in
        // GetPixel32. This one spans x 10..110, so its red half ends at 60 and its blue half
        // begins there.
        _list.AddRect({10, 10, 100, 50}, glm::vec4(1.f), texture.get());
        _list.AddRect({10, 100, 100, 50}, glm::vec4(1.f), texture.get(), {0.5f, 0.f, 0.5f, 1.f});
        render::UiQuad& clipped = _list.AddRect({150, 10, 100, 100}, {0.f, 1.f, 0.f, 1.f});
        clipped.Clipped = true;
        // The clip keeps the left half of the quad: x 150..200 is drawn and 200..250 is cut off.
        clipped.ClipRect = {150, 10, 50, 100};
        _list.AddRect({10, 200, 100, 100}, {1.f, 1.f, 1.f, 1.f}, nullptr, {0, 0, 1, 1}, 50.f);  // a circle
        _list.AddRect({150, 200, 50, 50}, glm::vec4(1.f)).Target = target.get();
    });
    // A lower order draws first, so this one lies under the others.
    render::FrameRenderer::Current().AddUiProvider(-1, [](render::UiDrawList& _list) {
        _list.AddRect({0, 0, 360, 640}, {0.f, 0.f, 1.f, 0.5f});
    });

    auto screen = Capture();
    SavePng(*screen, "render_interface_quads");
    EXPECT_TRUE(Near(screen->GetPixel32(30, 35), Red)) << screen->GetPixel32(30, 35);
    EXPECT_TRUE(Near(screen->GetPixel32(90, 35), Blue));
    EXPECT_TRUE(Near(screen->GetPixel32(30, 125), Blue)) << "the uv rectangle shows the right half";
    EXPECT_TRUE(Near(screen->GetPixel32(170, 50), Green));
    // Blue at alpha 0.5 over the black background gives 0.5 * 255 = 127.5, so about 128.
    EXPECT_TRUE(Near(screen->GetPixel32(230, 50), {0, 0, 128, 255}, 2)) << "clipped away: the half-blue underlay";
    EXPECT_TRUE(Near(screen->GetPixel32(60, 250), White)) << "the circle's centre";
    // This pixel lies within the quad's square but about 68 pixels from the centre at (60, 250),
    // beyond the radius of 50.
    EXPECT_TRUE(Near(screen->GetPixel32(12, 202), {0, 0, 128, 255}, 2)) << "outside the circle";
    EXPECT_TRUE(Near(screen->GetPixel32(175, 225), Yellow)) << "a render target as interface texture";

    // The same texture object is edited in place, so a renderer that looked only at its identity
    // would go on drawing red.
    texture->SetPixel(0, 0, Color32{255, 255, 0, 255});
    texture->Apply();
    auto changed = Capture();
    EXPECT_TRUE(Near(changed->GetPixel32(30, 35), Yellow)) << "the new revision is uploaded before drawing";
}

TEST_F(DrawingTest, CameraBackgroundFillsTheViewportBehindTheScene) {
    auto background = Pixels(2, 2, {Red, Green, Blue, White});
    camera->BackgroundTexture = background.get();
    // The quad covers x 130..230 and y 270..370, around the screen's centre at (180, 320).
    UnlitQuad({0.f, 0.f, 0.f}, 100.f, {1.f, 1.f, 0.f, 1.f});

    auto screen = Capture();
    SavePng(*screen, "render_camera_background");
    EXPECT_TRUE(Near(screen->GetPixel32(5, 5), Red)) << "bottom-left stays bottom-left";
    EXPECT_TRUE(Near(screen->GetPixel32(354, 5), Green));
    EXPECT_TRUE(Near(screen->GetPixel32(5, 634), Blue));
    EXPECT_TRUE(Near(screen->GetPixel32(354, 634), White));
    EXPECT_TRUE(Near(screen->GetPixel32(180, 320), Yellow)) << "the scene draws over the background";
    // x = 235 is 5 pixels past the quad's right edge. The point is right of the middle and below
    // it, so the bottom-right texel shows.
    EXPECT_TRUE(Near(screen->GetPixel32(180 + 55, 300), Green)) << "outside the quad";

    // Half the width and height of a 2x2 texture is one texel, so it fills the entire screen and
    // even the top-right corner turns red.
    camera->BackgroundUvRect = {0.f, 0.f, 0.5f, 0.5f};
    auto cropped = Capture();
    EXPECT_TRUE(Near(cropped->GetPixel32(354, 634), Red)) << "the uv rectangle picks the bottom-left texel";
}

TEST_F(DrawingTest, PointAndLineMeshesDrawForVisualizers) {
    auto points = std::make_shared<render::Mesh>("Points");
    points->SetVertices({{-100.f, 0.f, 0.f}, {100.f, 0.f, 0.f}});
    points->SetColors({{1.f, 0.f, 0.f, 1.f}, {0.f, 1.f, 0.f, 1.f}});
    points->SetIndices({0, 1}, render::MeshTopology::Points);
    auto* pointRenderer = engine::SceneObject::Create("Point Cloud")->AddComponent<render::MeshRenderer>();
    pointRenderer->SetMesh(points);
    // The points land at x = 80 and x = 280 on the screen. A size of 9 reaches 4.5 pixels to each
    // side, so the first covers 75.5..84.5 and still includes pixel 83.
    pointRenderer->GetMaterial()->PointSize = 9.f;

    auto outline = std::make_shared<render::Mesh>("Outline");
    // Half-pixel positions put the lines on pixel centres.
    outline->SetVertices({{-150.5f, -199.5f, 0.f}, {150.5f, -199.5f, 0.f}, {150.5f, -99.5f, 0.f}});
    // Three indices make two joined segments. The first runs at y = 320 - 199.5 = 120.5, which is
    // pixel row 120; the second at x = 180 + 150.5 = 330.5, which is pixel column 330.
    outline->SetIndices({0, 1, 2}, render::MeshTopology::LineStrip);
    auto* lineRenderer = engine::SceneObject::Create("Plane Outline")->AddComponent<render::MeshRenderer>();
    lineRenderer->SetMesh(outline);

    auto screen = Capture();
    EXPECT_TRUE(Near(screen->GetPixel32(80, 320), Red)) << "vertex colours, drawn at full light without normals";
    EXPECT_TRUE(Near(screen->GetPixel32(83, 323), Red)) << "9 pixels wide";
    EXPECT_TRUE(Near(screen->GetPixel32(280, 320), Green));
    // Halfway between the two points nothing is drawn: the topology does not join them.
    EXPECT_TRUE(Near(screen->GetPixel32(180, 320), Black));
    EXPECT_TRUE(Near(screen->GetPixel32(180, 120), White)) << "the strip's first segment";
    EXPECT_TRUE(Near(screen->GetPixel32(330, 170), White)) << "its second segment";
}

TEST_F(DrawingTest, LightmappedRenderersSampleTheirEntryOfTheLightmapTable) {
    engine::LightingSettings::Current().SetLightmaps({{{"Lightmap-0"}, {}}, {{"Lightmap-1"}, {}}});
    auto lightmap = Pixels(2, 1, {Red, Color32{0, 128, 0, 255}});
    // Textures are matched to the table by name. Only the second entry gets one, so a renderer
    // with index 0 has a table entry but no texture to sample.
    render::FrameRenderer::Current().SetLightmapTexture({"Lightmap-1"}, lightmap.get());

    auto lit = [&](float _x, int _index) {
        engine::SceneObject* quad = render::CreatePrimitive(render::PrimitiveType::Quad);
        quad->GetTransform()->SetPosition({_x, 0.f, 0.f});
        quad->GetTransform()->SetLocalScale(glm::vec3(100.f));
        auto* renderer = quad->GetComponent<render::MeshRenderer>();
        renderer->LightmapIndex = _index;
        // The scale 0.5 and offset 0.5 map u from 0..1 to 0.5..1, so the quad shows only the dark
        // green texel and never the red one.
        renderer->LightmapScaleOffset = {0.5f, 1.f, 0.5f, 0.f};  // the right half of the map
    };
    // World x of -90 and 90 are screen x of 90 and 270, the two pixels checked below.
    lit(-90.f, 1);
    lit(90.f, 0);

    auto screen = Capture();
    EXPECT_TRUE(Near(screen->GetPixel32(90, 320), {0, 128, 0, 255})) << screen->GetPixel32(90, 320);
    // No light in the scene: a lit surface without its map gets the ambient term only.
    EXPECT_TRUE(Near(screen->GetPixel32(270, 320), {77, 77, 77, 255})) << screen->GetPixel32(270, 320);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "render: no texture for the light map 'Lightmap-0'; drawn without it"));
    // Drawing another frame with the same texture absent must not add a second warning.
    Capture();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u) << "reported once";
}

TEST_F(DrawingTest, GpuScalerDrawsIntoAnActiveTargetItReleases) {
    render::ImageScaler& scaler = render::ImageServices::Current().GetScaler();
    // The cast checks the actual type behind the interface, since a fallback scaler could produce
    // the same pixels.
    ASSERT_NE(dynamic_cast<render::GpuImageScaler*>(&scaler), nullptr) << "the renderer registered its scaler";
    auto source = Pixels(2, 2, {Red, Green, Blue, White});
    // The source asks for bilinear while Draw is told to use point. Flat blocks in the result show
    // that the argument wins, and the last check shows that the texture's own setting survives.
    source->SetFilterMode(render::FilterMode::Bilinear);
    {
        // The enclosing block sets the lifetime of this image: it is dropped at the closing brace,
        // before the checks on the restored state.
        std::unique_ptr<render::ScaledImage> scaled = scaler.Draw(*source, 4, 4, render::FilterMode::Point);
        ASSERT_EQ(scaled->Width(), 4);
        std::vector<Color32> pixels = scaled->ReadPixels({0, 0, 4, 4});
        // Rows run from the bottom up, as in the source, and each source texel becomes a 2x2
        // block.
        const Color32 expected[4][4] = {{Red, Red, Green, Green}, {Red, Red, Green, Green},
                                        {Blue, Blue, White, White}, {Blue, Blue, White, White}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[size_t(y * 4 + x)], expected[y][x]) << x << "," << y;
        // The image's target stays active for as long as the image lives, which is what lets the
        // plain ReadPixels below reach it.
        ASSERT_NE(render::RenderTarget::GetActive(), nullptr);
        auto copy = render::Texture::Create(4, 4);
        copy->ReadPixels({0, 0, 4, 4}, 0, 0);
        EXPECT_EQ(copy->GetPixel32(3, 3), White) << "Texture::ReadPixels reads the scaler's target";
    }
    EXPECT_EQ(render::RenderTarget::GetActive(), nullptr) << "dropping the image restores the previous target";
    EXPECT_EQ(source->GetFilterMode(), render::FilterMode::Bilinear) << "the source keeps its own filter";
}

} // namespace
} // namespace tessel_test
