// A template's MeshRenderer naming one mesh of a package's glTF model: the mesh draws with
// its glTF materials where the template puts it, a mesh named by index and a renderer made by
// code with a catalog key work too, and a mesh
// the model lacks is an error naming object, asset and mesh while the object stays meshless.
#include <gtest/gtest.h>

#include "GltfTestDocument.h"
#include "platform/catalog/CatalogTestSupport.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ScreenCapture.h"
#include "support/PixelCamera.h"
#include "support/TestPhone.h"

namespace tessel_test {
namespace {

using render::Color32;

// Mesh "Board": two primitives, red at glTF x 20..100 and green at x -100..-20 (so red lands
// left of the origin once mirrored into this engine's left-handed space); mesh "Blue": one
// blue square at the origin. Unlit, double-sided materials, so pixels are the factors.
std::string BoardModel() {
    GltfTestDocument gltf;
    auto square = [&](float _x0, float _x1, float _y0, float _y1) {
        return gltf.Floats({_x0, _y0, 0, _x1, _y0, 0, _x1, _y1, 0, _x0, _y1, 0}, "VEC3", 3);
    };
    const int indices = gltf.Indices({0, 1, 2, 0, 2, 3});
    auto primitive = [&](int _positions, int _material) {
        return nlohmann::json{{"attributes", {{"POSITION", _positions}}}, {"indices", indices}, {"material", _material}};
    };
    auto material = [](const char* _name, float _r, float _g, float _b) {
        return nlohmann::json{{"name", _name},
                              {"pbrMetallicRoughness", {{"baseColorFactor", {_r, _g, _b, 1}}}},
                              {"doubleSided", true},
                              {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}}};
    };
    gltf.Doc["materials"] = {material("Red", 1, 0, 0), material("Green", 0, 1, 0), material("Blue", 0, 0, 1)};
    gltf.Doc["meshes"] = {{{"name", "Board"},
                           {"primitives", {primitive(square(20, 100, -40, 40), 0), primitive(square(-100, -20, -40, 40), 1)}}},
                          {{"name", "Blue"}, {"primitives", {primitive(square(-30, 30, -30, 30), 2)}}}};
    gltf.Doc["nodes"] = {{{"name", "Board"}, {"mesh", 0}}};
    gltf.Doc["scenes"][0]["nodes"] = {0};
    gltf.Doc["extensionsUsed"] = {"KHR_materials_unlit"};
    return gltf.Text();
}

// _model: a path in the package or the catalog key "board".
std::string ShelfTemplate(const std::string& _name, const std::string& _model, const std::string& _mesh, float _y) {
    return R"({"format": "tessel-template", "version": 1, "root": {"name": ")" + _name +
           R"(", "transform": {"position": {"x": 0, "y": )" + std::to_string(_y) +
           R"(, "z": 0}}, "components": [{"type": "MeshRenderer", "fields": {"Model": {"asset": ")" + _model +
           R"("}, "ModelMesh": ")" + _mesh + R"("}}]}})";
}

class MeshModelTest : public CatalogTest {
protected:
    static constexpr int Width = 360, Height = 640;

    void SetUp() override {
        if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
        device::DeviceProfile profile;
        profile.Screen.Width = Width;
        profile.Screen.Height = Height;
        InstallPhone(phone, engine, std::move(profile), dir / "phone");
        catalog::CatalogDocument document;
        document.Assets = {{"board", "mesh", "models", "board.gltf"},
                           {"ByName", "template", "models", "ByName.template.json"},
                           {"ByIndex", "template", "models", "ByIndex.template.json"},
                           {"Unknown", "template", "models", "Unknown.template.json"}};
        document.Packages = {BuildPackage(dir / "catalog", "models",
                                          {catalog::PackageFile::FromText("board.gltf", BoardModel()),
                                           catalog::PackageFile::FromText("ByName.template.json", ShelfTemplate("ByName", "board.gltf", "Board", 100)),
                                           catalog::PackageFile::FromText("ByIndex.template.json", ShelfTemplate("ByIndex", "board", "1", -100)),
                                           catalog::PackageFile::FromText("Unknown.template.json", ShelfTemplate("Unknown", "board.gltf", "Nope", 0))})};
        auto added = system.AddLocalCatalog(WriteCatalog(dir / "catalog" / "catalog.json", document));
        ASSERT_TRUE(added) << added.Error();
        camera = AddPixelCamera(Height);
        engine.Step();
    }

    render::MeshRenderer* Instantiate(const std::string& _key) {
        auto handle = system.InstantiateAsync(_key);
        Wait(handle);
        if (handle.Status() != catalog::OperationStatus::Succeeded) {
            ADD_FAILURE() << handle.OperationException();
            return nullptr;
        }
        engine::SceneObject* object = handle.Result().Get();
        return object ? object->GetComponent<render::MeshRenderer>() : nullptr;
    }
    Color32 At(const render::Texture& _image, float _x, float _y) {
        const glm::vec3 p = camera->WorldToScreenPoint({_x, _y, 0.f});
        return _image.GetPixel32(int(p.x), int(p.y));
    }
    std::unique_ptr<render::Texture> Capture() {
        render::FrameRenderer::Current().InvalidateScreen();
        return render::ScreenCapture::CaptureScreenshotAsTexture();
    }

    std::unique_ptr<device::Device> phone;
    render::Camera* camera = nullptr;
};

TEST_F(MeshModelTest, TheNamedMeshDrawsWithItsGltfMaterialsWhereTheTemplatePutsIt) {
    render::MeshRenderer* byName = Instantiate("ByName");
    render::MeshRenderer* byIndex = Instantiate("ByIndex");
    // Made by code, outside any template: "Model" is a catalog key.
    engine::SceneObject* loose = engine::SceneObject::Create("Loose");
    loose->GetTransform()->SetPosition({120.f, -200.f, 0.f});
    auto* byCode = loose->AddComponent<render::MeshRenderer>();
    byCode->Model = {"board"};
    byCode->ModelMesh = "Blue";
    ASSERT_TRUE(byName && byIndex);
    ASSERT_TRUE(StepUntil([&] { return byName->GetMesh() && byIndex->GetMesh() && byCode->GetMesh(); }))
        << "the model never loaded";
    EXPECT_EQ(byName->GetMesh()->SubMeshCount(), 2u);
    ASSERT_EQ(byName->GetSharedMaterials().size(), 2u);
    EXPECT_EQ(byName->GetSharedMaterials()[0]->GetName(), "Red");

    auto image = Capture();
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(At(*image, -60, 100), red);     // glTF +x mirrored to the left
    EXPECT_EQ(At(*image, 60, 100), green);
    EXPECT_EQ(At(*image, 0, 100), black);     // the gap between the primitives
    EXPECT_EQ(At(*image, 0, -100), blue);     // mesh 1 by index, under the first
    EXPECT_EQ(At(*image, -60, -100), black);  // of the model only that mesh
    EXPECT_EQ(At(*image, 0, 0), black);
    EXPECT_EQ(At(*image, 120, -200), blue);
}

TEST_F(MeshModelTest, AMeshTheModelLacksIsLoggedAndLeavesTheObjectWithoutMesh) {
    render::MeshRenderer* unknown = Instantiate("Unknown");
    ASSERT_TRUE(unknown);
    const std::string expected = "render::MeshRenderer 'Unknown': model 'board.gltf' has no mesh 'Nope'";
    ASSERT_TRUE(StepUntil([&] { return log.Contains(engine::LogLevel::Error, expected); })) << "no error logged";
    engine.StepFrames(3);
    EXPECT_EQ(unknown->GetMesh(), nullptr);
    EXPECT_EQ(At(*Capture(), 0, 0), (Color32{0, 0, 0, 255}));
}

} // namespace
} // namespace tessel_test
