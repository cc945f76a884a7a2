// The renderer's acceptance: a lit cube on a plane with an interface panel over it, drawn
// headless, read back and written as PNG (out/ in the build tree); the camera-only render has
// no panel; the asynchronous read-back completes in a later frame with the same pixels.
#include <glm/gtc/matrix_transform.hpp>

#include "RenderTestSupport.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/render/ReadbackQueue.h"
#include "platform/render/ScreenCapture.h"

namespace tessel_test {
namespace {

using render::Color32;

// Builds a small lit scene and checks what the renderer draws, when it draws and who may ask for
// it. BuildStage sets the camera, light and cube fields, and AddPanel needs the camera and cube to
// place its rectangle. Pixel positions are found by projecting world points through the same
// camera, with rows counted from the bottom. The draw counters of the frame renderer tell whether
// a frame cost any work, so the order of captures and steps in these tests matters.
class RendererAcceptanceTest : public RenderTest {
protected:
    void BuildStage() {
        engine::SceneObject* cameraObject = engine::SceneObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->GetTransform()->SetPosition({0.f, 2.5f, -5.f});
        cameraObject->GetTransform()->LookAt({0.f, 0.5f, 0.f});
        camera = cameraObject->AddComponent<render::Camera>();
        camera->BackgroundColor = {0.1f, 0.1f, 0.2f, 1.f};

        engine::SceneObject* lightObject = engine::SceneObject::Create("Sun");
        lightObject->GetTransform()->SetEulerAngles({50.f, -30.f, 0.f});
        light = lightObject->AddComponent<render::Light>();
        light->Intensity = 0.8f;

        engine::SceneObject* plane = render::CreatePrimitive(render::PrimitiveType::Plane);
        plane->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {0.6f, 0.6f, 0.6f, 1.f};
        cube = render::CreatePrimitive(render::PrimitiveType::Cube);
        // Half the cube's height, so it stands on the plane at y = 0.
        cube->GetTransform()->SetPosition({0.f, 0.5f, 0.f});
        // Turned so that two side faces and the top are seen from the camera, each at another
        // angle to the light.
        cube->GetTransform()->SetEulerAngles({0.f, 35.f, 0.f});
        cube->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {0.9f, 0.1f, 0.1f, 1.f};
    }

    // A rounded, slightly transparent white panel whose top edge crosses the cube's centre.
    void AddPanel() {
        const glm::vec3 centre = camera->WorldToScreenPoint(cube->GetTransform()->GetPosition());
        // Screen y grows upwards, so Y plus the height of 150 puts the top edge on the cube's
        // centre. From 40 to 320 the panel is centred on the 360 pixel wide screen.
        panel = {40.f, centre.y - 150.f, 280.f, 150.f};
        // The drawing reads the panel field, so the pixel checks and the drawn rectangle cannot
        // drift apart.
        render::FrameRenderer::Current().AddUiProvider(0, [this](render::UiDrawList& _list) {
            _list.AddRect(panel, {1.f, 1.f, 1.f, 0.9f}, nullptr, {0.f, 0.f, 1.f, 1.f}, 24.f);
        });
    }

    // Drops the depth and the fraction, leaving the pixel that contains the projected point.
    glm::ivec2 ScreenOf(const glm::vec3& _world) const {
        const glm::vec3 p = camera->WorldToScreenPoint(_world);
        return {int(p.x), int(p.y)};
    }

    render::Camera* camera = nullptr;
    render::Light* light = nullptr;
    engine::SceneObject* cube = nullptr;
    render::UiRect panel;
};

TEST_F(RendererAcceptanceTest, LitCubeOnPlaneWithPanelAndCameraOnlyRender) {
    BuildStage();
    AddPanel();
    engine.Step();

    // ---- the screen as presented: 3D and interface ----
    std::unique_ptr<render::Texture> screen = render::ScreenCapture::CaptureScreenshotAsTexture();
    ASSERT_EQ(screen->Width(), ScreenWidth);
    ASSERT_EQ(screen->Height(), ScreenHeight);
    SavePng(*screen, "render_screen_with_panel");

    const glm::ivec2 cubeCentre = ScreenOf(cube->GetTransform()->GetPosition());
    // The panel ends at the cube's centre, so 25 pixels higher is bare cube.
    const Color32 cubeTop = screen->GetPixel32(cubeCentre.x, cubeCentre.y + 25);
    EXPECT_GT(cubeTop.r, cubeTop.g + 60) << "the cube is red above the panel: " << cubeTop;
    const Color32 sky = screen->GetPixel32(ScreenWidth / 2, ScreenHeight - 5);
    // The background 0.1, 0.1, 0.2 times 255 gives 25.5, 25.5 and 51, hence 26, 26, 51.
    EXPECT_TRUE(Near(sky, {26, 26, 51, 255}, 2)) << "the background colour above the horizon: " << sky;
    // Left of the panel, which starts at x = 40, and low enough to show the plane. Grey means that
    // red and green nearly agree.
    const Color32 floor = screen->GetPixel32(8, 8);
    EXPECT_TRUE(std::abs(int(floor.r) - int(floor.g)) < 4 && floor.r > 60) << "the grey plane: " << floor;

    // In the middle and 30 pixels below the panel's top edge, where the cube is behind it.
    const int panelX = int(panel.X + panel.Width / 2), panelY = int(panel.Y + panel.Height - 30);
    const Color32 overCube = screen->GetPixel32(panelX, panelY);
    // White at 0.9 opacity contributes about 230 to green by itself, whatever lies beneath.
    EXPECT_GT(overCube.g, 200) << "the panel covers the cube: " << overCube;
    // With a radius of 24 this pixel is about 32 away from the centre of the corner's arc, so it
    // is outside the panel. At 30 pixels along the edge the curve has ended.
    const Color32 corner = screen->GetPixel32(int(panel.X) + 1, int(panel.Y) + 1);
    const Color32 edge = screen->GetPixel32(int(panel.X + 30), int(panel.Y) + 1);
    EXPECT_LT(corner.g, 200) << "the rounded corner leaves the plane visible: " << corner;
    EXPECT_GT(edge.g, 200) << "the straight edge is panel: " << edge;

    // ---- the camera alone, into a target: no panel ----
    auto target = render::RenderTarget::Create(ScreenWidth, ScreenHeight, 24);
    // An explicit Render with a target draws at once and without the interface, so the same pixels
    // can be compared with and without the panel.
    camera->TargetTexture = target.get();
    camera->Render();
    render::RenderTarget::SetActive(target.get());
    auto cameraOnly = render::Texture::Create(ScreenWidth, ScreenHeight, render::TextureFormat::RGB24);
    cameraOnly->ReadPixels({0, 0, ScreenWidth, ScreenHeight}, 0, 0);
    cameraOnly->Apply();
    render::RenderTarget::SetActive(nullptr);
    SavePng(*cameraOnly, "render_camera_only");

    const Color32 underPanel = cameraOnly->GetPixel32(panelX, panelY);
    EXPECT_GT(underPanel.r, underPanel.g + 60) << "without the interface the cube shows: " << underPanel;
    // Same camera, same size and same scene, so above the panel both images must agree almost
    // exactly.
    EXPECT_TRUE(Near(cameraOnly->GetPixel32(cubeCentre.x, cubeCentre.y + 25), cubeTop, 1));

    // Lit: the visible faces differ in brightness as their normals face the light.
    struct Face {
        glm::vec3 Normal;
        glm::ivec2 Pixel;
    };
    std::vector<Face> visible;
    const glm::mat4 model = cube->GetTransform()->GetLocalToWorldMatrix();
    // The downward face is left out because it rests on the plane.
    for (glm::vec3 n : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
        const glm::vec3 centre = glm::vec3(model * glm::vec4(n * 0.5f, 1.f));
        // A zero in w drops the translation, so only the direction is turned. The centre above
        // uses 1 because it is a point.
        const glm::vec3 normal = glm::normalize(glm::vec3(model * glm::vec4(n, 0.f)));
        // Positive when the camera is on the outer side of the face. The margin of 0.2 discards
        // faces seen nearly edge-on, whose centre pixel could belong to a neighbour.
        if (glm::dot(normal, camera->GetTransform()->GetPosition() - centre) > 0.2f)
            visible.push_back({normal, ScreenOf(centre)});
    }
    ASSERT_GE(visible.size(), 2u);
    // The light's direction is the way its rays travel, so it is negated to point towards the
    // light. A larger result means a brighter face.
    auto lit = [&](const Face& _f) { return glm::dot(_f.Normal, -light->GetDirection()); };
    std::sort(visible.begin(), visible.end(), [&](const Face& _a, const Face& _b) { return lit(_a) < lit(_b); });
    // Taken from the camera-only image, because the panel hides the lower part of the cube on the
    // screen.
    const Color32 darkest = cameraOnly->GetPixel32(visible.front().Pixel.x, visible.front().Pixel.y);
    const Color32 brightest = cameraOnly->GetPixel32(visible.back().Pixel.x, visible.back().Pixel.y);
    EXPECT_GT(int(brightest.r), int(darkest.r) + 20) << "lit faces: " << brightest << " vs " << darkest;

    // ---- asynchronous read-back of the same target ----
    render::AsyncReadbackRequest request = render::ReadbackQueue::Current().Request(*target);
    const int64_t requested = engine.GetClock().FrameCount();
    // Bounded, so that a request that never finishes fails the test and does not hang it.
    for (int i = 0; i < 10 && !request.IsDone(); ++i) engine.Step();
    ASSERT_TRUE(request.IsDone());
    ASSERT_FALSE(request.HasError()) << request.GetError();
    EXPECT_GT(request.CompletedFrame(), requested);
    // The target is drawn again in each frame's Render phase (it has a camera), after the
    // read-back was copied; the copy is of the state at the request.
    std::span<const uint8_t> data = request.GetData();
    ASSERT_EQ(data.size(), size_t(ScreenWidth) * ScreenHeight * 4);
    size_t mismatches = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            // Both images have their rows bottom-up, so one x and y address the same pixel in
            // each. Alpha is not compared because the RGB24 copy has none.
            const uint8_t* p = &data[(size_t(y) * ScreenWidth + size_t(x)) * 4];
            const Color32 sync = cameraOnly->GetPixel32(x, y);
            if (p[0] != sync.r || p[1] != sync.g || p[2] != sync.b) ++mismatches;
        }
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(RendererAcceptanceTest, ScreenIsDrawnOnlyWhenSomethingReadsIt) {
    BuildStage();
    engine.StepFrames(5);
    render::FrameRenderer& frames = render::FrameRenderer::Current();
    EXPECT_EQ(frames.GetStatistics().ScreenDraws, 0u);
    // Has to be checked before the first capture, which needs the device and creates it.
    EXPECT_EQ(engine.FindSubsystem<render::GraphicsDevice>(), nullptr) << "no pixels needed, no context made";

    auto first = render::ScreenCapture::CaptureScreenshotAsTexture();
    auto again = render::ScreenCapture::CaptureScreenshotAsTexture();
    EXPECT_EQ(frames.GetStatistics().ScreenDraws, 1u) << "a second read in the same frame reuses the image";

    // A change shows after the next frame's Render phase made the image stale.
    cube->GetComponent<render::MeshRenderer>()->GetMaterial()->Color = {0.1f, 0.9f, 0.1f, 1.f};
    engine.Step();
    auto later = render::ScreenCapture::CaptureScreenshotAsTexture();
    EXPECT_EQ(frames.GetStatistics().ScreenDraws, 2u);
    const glm::ivec2 c = ScreenOf(cube->GetTransform()->GetPosition());
    // The first capture is a copy of its own and stays red after the cube has turned green.
    EXPECT_GT(first->GetPixel32(c.x, c.y).r, first->GetPixel32(c.x, c.y).g);
    EXPECT_GT(later->GetPixel32(c.x, c.y).g, later->GetPixel32(c.x, c.y).r);

    frames.SetPresenting(true);
    engine.StepFrames(3);
    // Two draws came from the captures and three from the presented frames.
    EXPECT_EQ(frames.GetStatistics().ScreenDraws, 5u) << "a presenting window draws every frame";
}

TEST_F(RendererAcceptanceTest, TargetCamerasAndRenderRequestsAreDrawnInTheRenderPhase) {
    BuildStage();
    auto target = render::RenderTarget::Create(64, 64, 16);
    engine::SceneObject* second = engine::SceneObject::Create("Target Camera");
    second->GetTransform()->SetPosition({0.f, 0.5f, -3.f});
    auto* targetCamera = second->AddComponent<render::Camera>();
    targetCamera->TargetTexture = target.get();
    targetCamera->BackgroundColor = {0.f, 1.f, 0.f, 1.f};
    // A fraction of the target: columns 32 to 63 of 64, so pixel 2 is outside and pixel 62 inside.
    targetCamera->Rect = {0.5f, 0.f, 0.5f, 1.f};  // right half only

    render::FrameRenderer& frames = render::FrameRenderer::Current();
    engine.StepFrames(2);
    // Two frames with one target camera make two draws. The main camera adds none because nobody
    // reads the screen.
    EXPECT_EQ(frames.GetStatistics().CameraDraws, 2u) << "the target camera each frame, the screen camera never";
    render::RenderTarget::SetActive(target.get());
    auto pixels = render::Texture::Create(64, 64);
    pixels->ReadPixels({0, 0, 64, 64}, 0, 0);
    EXPECT_TRUE(Near(pixels->GetPixel32(2, 60), {0, 0, 0, 0}, 0)) << "outside the viewport stays clear";
    EXPECT_TRUE(Near(pixels->GetPixel32(62, 60), {0, 255, 0, 255}, 0)) << "the viewport clears to its colour";

    // Destroying the target returns the camera to the screen.
    target.reset();
    // The camera does not own its target. Its reference turns null when the target goes away, and
    // the active target is dropped likewise.
    EXPECT_FALSE(targetCamera->TargetTexture);
    EXPECT_EQ(render::RenderTarget::GetActive(), nullptr);

    // Nothing has read the screen so far, so this request accounts for the first screen draw. It
    // is used up by one frame.
    camera->RequestRender();
    engine.Step();
    EXPECT_EQ(frames.GetStatistics().ScreenDraws, 1u) << "a request of a screen camera draws the screen";
    engine.Step();
    EXPECT_EQ(frames.GetStatistics().ScreenDraws, 1u) << "once";
}

TEST_F(RendererAcceptanceTest, GraphicsCallsOffTheMainThreadAreRefused) {
    BuildStage();
    std::string error;
    // The exception is caught inside the worker, since one that leaves a thread's function ends
    // the program. The message is read only after the join, so the two threads never touch the
    // string at once.
    std::thread worker([&] {
        try {
            render::ScreenCapture::CaptureScreenshotAsTexture();
        } catch (const ::engine::PreconditionError& _e) {
            error = _e.what();
        }
    });
    worker.join();
    EXPECT_NE(error.find("main thread"), std::string::npos) << error;
}

} // namespace
} // namespace tessel_test
