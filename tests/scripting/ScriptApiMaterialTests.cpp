// Tessel.GetMaterials as the test module "ApiTests" (modules/ApiMaterials.cs) calls it: a
// renderer's own material instances, copied from shared materials at the first call, so a
// change to one shows on that renderer only.
#include <gtest/gtest.h>

#include <sstream>

#include "ScriptApiFixture.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ScreenCapture.h"
#include "platform/script/ObjectHandles.h"
#include "support/PixelCamera.h"

namespace tessel_test {
namespace {

using render::Color32;

// Builds Pair with two material slots at y = 100, Twin with one at y = -100 sharing Pair's red,
// and Bare, a renderer without a mesh.
class ScriptMaterialTest : public ScriptApiTest {
protected:
    static constexpr int Width = 360, Height = 640;

    void SetUp() override {
        profile.Screen.Width = Width;
        profile.Screen.Height = Height;
        ScriptApiTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the scene would be built on a host that never started.
        if (HasFatalFailure()) return;
        // Unlit, so that the captured pixels have exactly the material's colour.
        red = std::make_shared<render::Material>(glm::vec4(1, 0, 0, 1), render::ShadingMode::Unlit);
        red->SetName("Red");
        green = std::make_shared<render::Material>(glm::vec4(0, 1, 0, 1), render::ShadingMode::Unlit);
        green->SetName("Green");
        // "Pair": two squares, one sub-mesh each (red left, green right); "Twin" shares red.
        auto pair = Squares({-60.f, 60.f});
        // First index and count: a square writes 6 indices, so the left one owns 0 to 5 and the
        // right one 6 to 11. The materials are matched to the sub-meshes in this order.
        pair->SetSubMeshes({{0, 6}, {6, 6}});
        Renderer("Pair", pair, 100.f)->SetMaterials({red, green});
        Renderer("Twin", Squares({-60.f}), -100.f)->SetMaterial(red);
        engine::SceneObject::Create("Bare")->AddComponent<render::MeshRenderer>();
    }

    // 40-unit squares centred at the given x, as one mesh.
    static std::shared_ptr<render::Mesh> Squares(std::vector<float> _centres) {
        auto mesh = std::make_shared<render::Mesh>("squares");
        std::vector<glm::vec3> vertices;
        std::vector<uint32_t> indices;
        for (float x : _centres) {
            // Indices count from the start of the mesh, so a square's are shifted by the vertices
            // already there: the second square starts at 4 and gives 4, 5, 6, 4, 6, 7.
            const auto base = uint32_t(vertices.size());
            for (glm::vec2 c : {glm::vec2(-20, -20), glm::vec2(20, -20), glm::vec2(20, 20), glm::vec2(-20, 20)})
                vertices.push_back({x + c.x, c.y, 0.f});
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);  // facing the camera at -z
        }
        mesh->SetVertices(std::move(vertices));
        mesh->SetIndices(std::move(indices));
        return mesh;
    }
    static render::MeshRenderer* Renderer(const std::string& _name, std::shared_ptr<render::Mesh> _mesh, float _y) {
        engine::SceneObject* object = engine::SceneObject::Create(_name);
        object->GetTransform()->SetPosition({0.f, _y, 0.f});
        auto* renderer = object->AddComponent<render::MeshRenderer>();
        renderer->SetMesh(std::move(_mesh));
        return renderer;
    }
    std::string MaterialsOf(const std::string& _object) { return Call("MaterialsOf", {Text(_object)}); }
    // The instance ids in MaterialsOf's answer.
    static std::vector<int32_t> Ids(const std::string& _answer) {
        std::vector<int32_t> ids;
        // For "2:17=Red (Instance),18=Green (Instance)" the text after the colon is split at the
        // commas, and stoi stops at the equals sign, giving 17 and 18. "0:" leaves an empty text
        // and so no ids. A material name with a comma in it would break this.
        std::istringstream entries(_answer.substr(_answer.find(':') + 1));
        for (std::string entry; std::getline(entries, entry, ',');) ids.push_back(std::stoi(entry));
        return ids;
    }

    std::shared_ptr<render::Material> red, green;
};

TEST_F(ScriptMaterialTest, ARendererGivesItsOwnInstancesOnePerSlotAndNoneWithoutMesh) {
    const std::string answer = MaterialsOf("Pair");
    const std::vector<int32_t> ids = Ids(answer);
    ASSERT_EQ(ids.size(), 2u) << answer;
    // The expected text is put together from the parsed ids, so it checks the count, the slot
    // order and the names, whatever the ids are.
    EXPECT_EQ(answer, "2:" + std::to_string(ids[0]) + "=Red (Instance)," + std::to_string(ids[1]) + "=Green (Instance)");
    auto* pair = engine::SceneObject::Find("Pair")->GetComponent<render::MeshRenderer>();
    auto* twin = engine::SceneObject::Find("Twin")->GetComponent<render::MeshRenderer>();
    EXPECT_EQ(pair->GetSharedMaterials()[0]->GetInstanceID(), ids[0]);  // the renderer draws its instances now
    EXPECT_NE(ids[0], red->GetInstanceID());
    EXPECT_EQ(twin->GetSharedMaterials()[0], red);                      // the other renderer keeps the shared one
    EXPECT_EQ(Call("MaterialsAreStable", {Text("Pair")}), "True");       // copied once, not at every call
    EXPECT_EQ(MaterialsOf("Bare"), "0:");
}

TEST_F(ScriptMaterialTest, ADestroyedRendererIsANullReferenceAndItsInstancesGoWithIt) {
    // This call is what makes the instances; the ids are kept to look them up after the renderer
    // is gone.
    const std::vector<int32_t> ids = Ids(MaterialsOf("Pair"));
    ASSERT_EQ(ids.size(), 2u);
    // Has the script hold on to the renderer, so that its reference outlives the native object.
    Call("KeepRenderer", {Text("Pair")});
    engine::DestroyImmediate(engine::SceneObject::Find("Pair"));

    // The script answers with the name of the exception it caught; one left uncaught would come
    // out of Call as a ManagedException.
    EXPECT_EQ(Call("MaterialsOfKeptRenderer"), "NullReferenceException");
    EXPECT_EQ(script::ObjectHandles::Resolve(ids[0]), nullptr);
}

TEST_F(ScriptMaterialTest, AChangedInstanceShowsOnItsRendererOnly) {
    // Checked here and not in SetUp because the tests above draw nothing and can run without a
    // graphics device.
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
    render::Camera* camera = AddPixelCamera(Height);

    const std::vector<int32_t> ids = Ids(MaterialsOf("Pair"));
    ASSERT_EQ(ids.size(), 2u);
    // The id leads back to the native material behind the script's object, so the colour is
    // changed on the very instance the script was given.
    auto* instance = script::ObjectHandles::ResolveAs<render::Material>(ids[0]);
    ASSERT_NE(instance, nullptr);
    instance->Color = {0.f, 0.f, 1.f, 1.f};

    // The engine is not stepped after the colour change, so the screen is marked as out of date
    // for the capture to show it.
    render::FrameRenderer::Current().InvalidateScreen();
    auto image = render::ScreenCapture::CaptureScreenshotAsTexture();
    // Takes world coordinates and reads the pixel they fall on. The points used are the squares'
    // centres, 20 units from any edge, so cutting the position down to whole pixels does no harm.
    auto at = [&](float _x, float _y) {
        const glm::vec3 p = camera->WorldToScreenPoint({_x, _y, 0.f});
        return image->GetPixel32(int(p.x), int(p.y));
    };
    EXPECT_EQ(at(-60, 100), (Color32{0, 0, 255, 255}));  // Pair's changed instance
    EXPECT_EQ(at(60, 100), (Color32{0, 255, 0, 255}));   // Pair's other slot
    EXPECT_EQ(at(-60, -100), (Color32{255, 0, 0, 255})); // Twin, sharing the source material
}

} // namespace
} // namespace tessel_test
