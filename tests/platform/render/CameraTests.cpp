// Camera geometry (screen points, rays, world points) and render-target formats.
#include <glm/gtc/epsilon.hpp>

#include "RenderTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"

namespace tessel_test {
namespace {

class CameraTest : public RenderTest {
protected:
    // The camera is off the origin, turned about two axes and scaled, so a conversion that ignores
    // its position or rotation cannot pass by chance.
    render::Camera* MakeCamera(bool _orthographic) {
        engine::SceneObject* object = engine::SceneObject::Create("Camera");
        object->GetTransform()->SetPosition({1.f, 2.f, -3.f});
        object->GetTransform()->SetEulerAngles({20.f, 40.f, 0.f});
        object->GetTransform()->SetLocalScale({2.f, 2.f, 2.f});  // scale never enters the view
        auto* camera = object->AddComponent<render::Camera>();
        camera->Orthographic = _orthographic;
        return camera;
    }
};

TEST_F(CameraTest, ScreenAndSafeAreaComeFromTheDeviceProfile) {
    EXPECT_EQ(render::Screen::Width(), ScreenWidth);
    EXPECT_EQ(render::Screen::Height(), ScreenHeight);
    EXPECT_EQ(render::Screen::SafeArea().Height, float(ScreenHeight - 30));
    auto* camera = MakeCamera(false);
    EXPECT_FLOAT_EQ(camera->GetAspect(), float(ScreenWidth) / float(ScreenHeight));
    // The test owns the target and the camera gets a plain pointer, so the target has to outlive
    // its use. 200 by 100 gives an aspect of 2.
    auto target = render::RenderTarget::Create(200, 100);
    camera->TargetTexture = target.get();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.f) << "a camera with a target takes the target's size";
}

TEST_F(CameraTest, ScreenPointsRaysAndWorldPointsAgree) {
    // Perspective rays fan out from the camera while orthographic rays run in parallel, so the
    // checks below use only relations that hold for both.
    for (bool orthographic : {false, true}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        render::Camera* camera = MakeCamera(orthographic);
        const glm::vec3 forward = camera->GetTransform()->Forward();
        const glm::vec3 position = camera->GetTransform()->GetPosition();

        // The centre pixel looks straight ahead.
        const render::Ray centre = camera->ScreenPointToRay({ScreenWidth / 2.f, ScreenHeight / 2.f});
        EXPECT_TRUE(glm::all(glm::epsilonEqual(centre.Direction, forward, 1e-4f)));
        // Rays start on the near plane, not at the camera's position.
        EXPECT_TRUE(glm::all(glm::epsilonEqual(centre.Origin, position + forward * camera->NearClipPlane, 1e-3f)));

        // Right and up on the screen are the camera's right and up.
        const glm::vec3 ahead = position + forward * 10.f;
        const glm::vec3 screenAhead = camera->WorldToScreenPoint(ahead);
        // The z of a screen point is the distance along the camera's forward axis in world units,
        // not a depth between 0 and 1. That is why it is 10 here and negative behind the camera.
        EXPECT_NEAR(screenAhead.z, 10.f, 1e-3f);
        EXPECT_GT(camera->WorldToScreenPoint(ahead + camera->GetTransform()->Right()).x, screenAhead.x);
        EXPECT_GT(camera->WorldToScreenPoint(ahead + camera->GetTransform()->Up()).y, screenAhead.y);
        EXPECT_LT(camera->WorldToScreenPoint(position - forward * 5.f).z, 0.f) << "behind the camera";

        // Screen to world and back, for a few pixels and depths; each lies on its pixel's ray.
        for (glm::vec3 p : {glm::vec3(0.f, 0.f, 1.f), glm::vec3(100.f, 500.f, 7.5f), glm::vec3(359.f, 639.f, 30.f)}) {
            // The z of p is read as that same forward distance; without it a pixel would stand for
            // a whole ray instead of one point.
            const glm::vec3 world = camera->ScreenToWorldPoint(p);
            const glm::vec3 back = camera->WorldToScreenPoint(world);
            // The tolerance applies to pixels in x and y, and to world units in z.
            EXPECT_TRUE(glm::all(glm::epsilonEqual(back, p, 2e-2f))) << p.x << "," << p.y << "," << p.z;
            const render::Ray ray = camera->ScreenPointToRay({p.x, p.y});
            const glm::vec3 toWorld = world - ray.Origin;
            // With a direction of length 1, the length of this cross product is the distance of
            // the point from the ray's line, so a value near 0 puts the point on the ray.
            EXPECT_NEAR(glm::length(glm::cross(toWorld, ray.Direction)), 0.f, 2e-2f);
        }
        // Removed at once, so that the next projection starts without this camera in the scene.
        engine::DestroyImmediate(camera->GetSceneObject());
    }
}

TEST_F(CameraTest, RenderTargetFormatsAndDepthBuffersClearAndReadBack) {
    struct Case {
        render::RenderTargetFormat Format;
        int Depth;
        render::Color32 Expected;
    };
    // (0.5, 0.25, 1) in each format: 565 keeps 5, 6, 5 bits, so its reds and blues round.
    const Case cases[] = {
        {render::RenderTargetFormat::RGBA32, 24, {128, 64, 255, 255}},
        {render::RenderTargetFormat::RGB24, 16, {128, 64, 255, 255}},
        {render::RenderTargetFormat::RGB565, 32, {132, 65, 255, 255}},
        {render::RenderTargetFormat::RGBA32, 0, {128, 64, 255, 255}},
    };
    auto* camera = engine::SceneObject::Create("Camera")->AddComponent<render::Camera>();
    // For 8 bits, 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 = 63.75 gives 64. For 565, red is 0.5
    // * 31 = 15.5, stored as 16, which reads back as 16 / 31 * 255 = 132. Green is 0.25 * 63 =
    // 15.75, also stored as 16, which reads back as 16 / 63 * 255 = 65.
    camera->BackgroundColor = {0.5f, 0.25f, 1.f, 1.f};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(render::ToString(c.Format)) + " depth " + std::to_string(c.Depth));
        auto target = render::RenderTarget::Create(8, 8, c.Depth, c.Format);
        camera->TargetTexture = target.get();
        // Renders this camera right away, without an engine frame.
        camera->Render();
        EXPECT_TRUE(target->IsCreated());
        // ReadPixels copies from the active target, so the target has to be made active before the
        // copy.
        render::RenderTarget::SetActive(target.get());
        auto copy = render::Texture::Create(8, 8);
        copy->ReadPixels({0, 0, 8, 8}, 0, 0);
        EXPECT_TRUE(Near(copy->GetPixel32(4, 4), c.Expected, 5)) << copy->GetPixel32(4, 4);
        // Release gives up the target's storage while the object itself lives on, so IsCreated can
        // still be asked.
        target->Release();
        EXPECT_FALSE(target->IsCreated());
    }
    // A depth of 8 is refused, unlike the 0, 16, 24 and 32 used above, and so is a width of 0.
    EXPECT_THROW(render::RenderTarget::Create(8, 8, 8), ::engine::PreconditionError);
    EXPECT_THROW(render::RenderTarget::Create(0, 8), ::engine::PreconditionError);
}

} // namespace
} // namespace tessel_test
