// Materials on screen: a base-colour texture under a light and the light estimate, a normal
// map turning the surface toward or away from the light, mask and blend layered (blend far
// to near), and double-sided faces lit from behind. Pixels against the expected values.
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "RenderTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/ScreenCapture.h"

namespace tessel_test {
namespace {

using render::Color32;

class MaterialTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        engine::SceneObject* object = engine::SceneObject::Create("Camera");
        object->GetTransform()->SetPosition({0.f, 0.f, -3.f});
        camera = object->AddComponent<render::Camera>();
        camera->BackgroundColor = {0.f, 0.f, 0.f, 1.f};
        render::RenderSettings::Current().AmbientLight = glm::vec3(0.f);
    }

    // A 2 x 2 quad at depth _z facing the camera (u along +X), or facing away when _flipped.
    render::Material& Quad(float _z, render::ShadingMode _shading, bool _flipped = false) {
        auto mesh = std::make_shared<render::Mesh>("quad");
        mesh->SetVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
        mesh->SetUv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        mesh->SetNormals(std::vector<glm::vec3>(4, glm::vec3(0, 0, _flipped ? 1.f : -1.f)));
        mesh->SetIndices(_flipped ? std::vector<uint32_t>{0, 2, 1, 0, 3, 2} : std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
        engine::SceneObject* object = engine::SceneObject::Create("Quad");
        object->GetTransform()->SetPosition({0.f, 0.f, _z});
        auto* renderer = object->AddComponent<render::MeshRenderer>();
        renderer->SetMesh(mesh);
        auto material = std::make_shared<render::Material>(glm::vec4(1.f), _shading);
        material->Metallic = 0.f;
        material->Roughness = 1.f;
        renderer->SetMaterial(material);
        return *material;
    }
    // A light travelling along _direction.
    void LightAlong(glm::vec3 _direction) {
        engine::SceneObject* object = engine::SceneObject::Create("Light");
        object->GetTransform()->SetRotation(glm::rotation(glm::vec3(0, 0, 1), glm::normalize(_direction)));
        object->AddComponent<render::Light>();
    }
    // Two texels: left and right half.
    render::Texture* Halves(Color32 _left, Color32 _right) {
        textures.push_back(render::Texture::Create(2, 1));
        render::Texture& t = *textures.back();
        t.SetFilterMode(render::FilterMode::Point);
        t.SetPixel(0, 0, _left);
        t.SetPixel(1, 0, _right);
        t.Apply();
        return &t;
    }
    Color32 At(const render::Texture& _image, float _x, float _y) {
        const glm::vec3 p = camera->WorldToScreenPoint({_x, _y, 0.f});
        return _image.GetPixel32(int(p.x), int(p.y));
    }
    std::unique_ptr<render::Texture> Capture(const std::string& _name) {
        render::FrameRenderer::Current().InvalidateScreen();
        auto image = render::ScreenCapture::CaptureScreenshotAsTexture();
        SavePng(*image, _name);
        return image;
    }

    render::Camera* camera = nullptr;
    std::vector<std::unique_ptr<render::Texture>> textures;
};

// Head-on white light of intensity 1 over a rough dielectric gives the base colour plus the
// 4 % reflection's small share; the light estimate scales it.
TEST_F(MaterialTest, ABaseColourTextureIsLitByTheLightAndTheLightEstimate) {
    render::Material& material = Quad(0.f, render::ShadingMode::Standard);
    material.MainTexture = Halves({255, 0, 0, 255}, {0, 0, 255, 255});
    LightAlong({0, 0, 1});
    auto lit = Capture("material_base_colour");
    EXPECT_TRUE(Near(At(*lit, -0.5f, 0.f), {255, 3, 3, 255})) << At(*lit, -0.5f, 0.f);
    EXPECT_TRUE(Near(At(*lit, 0.5f, 0.f), {3, 3, 255, 255})) << At(*lit, 0.5f, 0.f);

    render::RenderSettings::Current().LightEstimate = {1.f, 1.f, 1.f, 0.5f};
    auto dimmed = Capture("material_base_colour_estimate");
    EXPECT_TRUE(Near(At(*dimmed, -0.5f, 0.f), {129, 1, 1, 255})) << At(*dimmed, -0.5f, 0.f);
}

// Light 60 degrees off the surface normal, toward +u. A map tilting the normal 60 degrees
// toward +u faces the light (full), the flat surface gets cos 60, a map tilting away none.
TEST_F(MaterialTest, ANormalMapTurnsTheSurfaceTowardOrAwayFromTheLight) {
    const float s = std::sin(glm::radians(60.f)), c = std::cos(glm::radians(60.f));
    LightAlong({-s, 0.f, c});
    auto encode = [](float _v) { return uint8_t(std::lround((_v * 0.5f + 0.5f) * 255.f)); };
    struct Case {
        const char* Name;
        float TiltX;  // tangent-space x of the mapped normal; 0: no map
        int Expected;
    } cases[] = {{"flat", 0.f, 102}, {"toward", s, 204}, {"away", -s, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        render::Material& material = Quad(0.f, render::ShadingMode::Standard);
        material.Color = {0.8f, 0.8f, 0.8f, 1.f};
        if (k.TiltX != 0.f) {
            const Color32 texel{encode(k.TiltX), encode(0.f), encode(c), 255};
            material.NormalTexture = Halves(texel, texel);
        }
        auto image = Capture(std::string("material_normal_") + k.Name);
        const Color32 p = At(*image, 0.f, 0.f);
        EXPECT_NEAR(p.r, k.Expected, 12) << p;
        engine::DestroyImmediate(engine::SceneObject::Find("Quad"));
    }
}

// Opaque blue behind, a masked red quad whose left half is cut out, then two half-transparent
// quads: white (farther, made last) and green (nearer). Blend order far to near gives green
// over white over what lies behind.
TEST_F(MaterialTest, MaskAndBlendLayerOverOneAnotherFarToNear) {
    Quad(2.f, render::ShadingMode::Unlit).Color = {0.f, 0.f, 1.f, 1.f};
    render::Material& mask = Quad(1.5f, render::ShadingMode::Unlit);
    mask.MainTexture = Halves({255, 0, 0, 0}, {255, 0, 0, 255});
    mask.AlphaClip = true;
    render::Material& green = Quad(0.5f, render::ShadingMode::Unlit);
    green.Color = {0.f, 1.f, 0.f, 0.5f};
    green.Blend = render::BlendMode::Transparent;
    render::Material& white = Quad(1.f, render::ShadingMode::Unlit);
    white.Color = {1.f, 1.f, 1.f, 0.5f};
    white.Blend = render::BlendMode::Transparent;

    auto image = Capture("material_mask_blend");
    // Points on the z = 0 plane near the centre project inside every quad (they grow with depth).
    EXPECT_TRUE(Near(At(*image, -0.3f, 0.f), {64, 191, 128, 255})) << "blue, white, green: " << At(*image, -0.3f, 0.f);
    EXPECT_TRUE(Near(At(*image, 0.3f, 0.f), {128, 191, 64, 255})) << "red, white, green: " << At(*image, 0.3f, 0.f);
}

// A quad facing away, lit from the camera's side: culled when single-sided; drawn and lit on
// its back (the flipped normal faces the light) when double-sided.
TEST_F(MaterialTest, DoubleSidedFacesAreDrawnAndLitFromBehind) {
    LightAlong({0, 0, 1});
    render::Material& material = Quad(0.f, render::ShadingMode::Standard, true);
    material.Color = {0.f, 1.f, 0.f, 1.f};
    auto culled = Capture("material_single_sided");
    EXPECT_TRUE(Near(At(*culled, 0.f, 0.f), {0, 0, 0, 255})) << At(*culled, 0.f, 0.f);
    material.Cull = render::CullMode::Off;
    auto drawn = Capture("material_double_sided");
    EXPECT_TRUE(Near(At(*drawn, 0.f, 0.f), {3, 255, 3, 255})) << At(*drawn, 0.f, 0.f);
}

} // namespace
} // namespace tessel_test
