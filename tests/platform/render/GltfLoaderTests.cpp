// glTF models from bytes: conversion into the engine's left-handed space (mirrored across X,
// front faces kept, uv flipped for bottom-up textures), materials, external files, errors.
#include <cstring>

#include <glm/gtc/epsilon.hpp>
#include <nlohmann/json.hpp>

#include "GltfTestDocument.h"
#include "RenderTestSupport.h"
#include "platform/engine/Transform.h"
#include "platform/net/Base64.h"
#include "platform/render/Camera.h"
#include "platform/render/GltfLoader.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ScreenCapture.h"

namespace tessel_test {
namespace {

using render::Color32;

// Copies raw memory into a string. The size is passed explicitly because the data contains zero
// bytes that would end a C string.
std::string Bytes(const void* _data, size_t _size) { return std::string(static_cast<const char*>(_data), _size); }

// A 2 x 2 quad facing -Z in glTF space, translated by +1 on glTF's X, with uv (0, 0) at its
// top-left, a base colour texture (top row red, bottom row blue), unlit.
class GltfLoaderTest : public RenderTest {
protected:
    // Besides returning the JSON, this stores the quad's raw bytes in the member buffer, where a
    // test that serves the external file picks them up. It has to be called before that member is
    // read.
    std::string QuadDocument(bool _externalBuffer, float _rotationY = 0.f) {
        // Seen from -Z in glTF's right-handed space, +X is on the left. The corners therefore run
        // bottom left, bottom right, top right, top left, which is counter-clockwise from that
        // side and makes it the front.
        const float positions[] = {1, -1, 0, -1, -1, 0, -1, 1, 0, 1, 1, 0};
        // glTF's v grows downwards, so the two bottom corners have v = 1 and the two top corners v
        // = 0.
        const float uv[] = {0, 1, 1, 1, 1, 0, 0, 0};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        buffer = Bytes(positions, sizeof positions) + Bytes(uv, sizeof uv) + Bytes(indices, sizeof indices);

        auto image = render::Texture::Create(1, 2);
        image->SetPixel(0, 1, Color32{255, 0, 0, 255});  // the top row
        image->SetPixel(0, 0, Color32{0, 0, 255, 255});
        auto png = render::ImageCodec::EncodePng(*image);
        const std::string pngText = Bytes(png->data(), png->size());

        // This is the half-angle form of a turn about Y. The default of 0 degrees gives the
        // identity (0, 0, 0, 1).
        const float s = std::sin(glm::radians(_rotationY) / 2.f), c = std::cos(glm::radians(_rotationY) / 2.f);
        // The buffer views mirror the order in which the buffer was put together: 4 positions of
        // 12 bytes are 48, 4 uv pairs of 8 bytes are 32, and 6 indices of 2 bytes are 12, hence
        // the offsets 0, 48 and 80. Changing an array above means changing these sizes, the counts
        // and the min and max as well.
        nlohmann::json doc = {
            {"asset", {{"version", "2.0"}}},
            {"scene", 0},
            {"scenes", {{{"nodes", {0}}}}},
            {"nodes", {{{"name", "Board"}, {"mesh", 0}, {"translation", {1, 0, 0}}, {"rotation", {0, s, 0, c}}}}},
            {"meshes", {{{"name", "BoardMesh"},
                         {"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
            {"materials", {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                            {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}}}}},
            {"textures", {{{"source", 0}}}},
            {"images", {{{"uri", "data:image/png;base64," + net::Base64Encode(pngText)}}}},
            {"buffers", {{{"byteLength", buffer.size()},
                          {"uri", _externalBuffer ? "board.bin" : "data:application/octet-stream;base64," + net::Base64Encode(buffer)}}}},
            {"bufferViews", {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
                             {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 32}},
                             {{"buffer", 0}, {"byteOffset", 80}, {"byteLength", 12}}}},
            {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"},
                            {"min", {-1, -1, 0}}, {"max", {1, 1, 0}}},
                           {{"bufferView", 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC2"}},
                           {{"bufferView", 2}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}}}},
        };
        return doc.dump();
    }

    // The span only points into the text, so the string has to outlive its use. A temporary must
    // not be kept behind it.
    static std::span<const uint8_t> Span(const std::string& _text) {
        return {reinterpret_cast<const uint8_t*>(_text.data()), _text.size()};
    }

    // Raw positions, uv and indices from the latest QuadDocument call, without any base64
    // encoding.
    std::string buffer;
};

TEST_F(GltfLoaderTest, ModelsKeepTheirFrontFacesAndTextureOrientationInTheEngine) {
    const std::string document = QuadDocument(false);
    auto model = render::GltfLoader::Load(Span(document), "board");
    ASSERT_TRUE(model) << model.Error();
    ASSERT_EQ(model.Value()->Meshes.size(), 1u);
    // The first index picks the glTF mesh and the second the primitive within it.
    const render::Mesh& mesh = *model.Value()->Meshes[0][0].Mesh;
    // Vertex 0 is (1, -1, 0) in the document, and only its x changes sign.
    EXPECT_EQ(mesh.GetVertices()[0], glm::vec3(-1.f, -1.f, 0.f)) << "mirrored across X";
    // The document gives v = 1 for this bottom corner, which becomes 1 - 1 = 0 because engine
    // textures start at the bottom row.
    EXPECT_FLOAT_EQ(mesh.GetUv()[0].y, 0.f) << "v flipped";
    EXPECT_EQ(mesh.GetNormals().size(), 4u) << "computed when the model has none";
    // The document has no normals, so this value comes from the winding. Mirroring positions alone
    // would reverse the triangles and turn the normal to +Z.
    EXPECT_NEAR(mesh.GetNormals()[0].z, -1.f, 1e-5f) << "facing the camera at -Z";
    EXPECT_EQ(model.Value()->Meshes[0][0].Material->Shading, render::ShadingMode::Unlit);

    engine::SceneObject* root = model.Value()->Instantiate();
    engine::Transform* board = root->GetTransform()->Find("Board");
    ASSERT_NE(board, nullptr);
    // The node's translation of +1 is mirrored like the vertices are. Converting only one of the
    // two would put the board in the wrong place.
    EXPECT_EQ(board->GetLocalPosition(), glm::vec3(-1.f, 0.f, 0.f));
    ASSERT_NE(board->GetComponent<render::MeshRenderer>(), nullptr);

    engine::SceneObject* cameraObject = engine::SceneObject::Create("Camera");
    cameraObject->GetTransform()->SetPosition({0.f, 0.f, -5.f});
    cameraObject->AddComponent<render::Camera>()->BackgroundColor = {0.f, 0.f, 0.f, 1.f};
    engine.Step();
    auto screen = render::ScreenCapture::CaptureScreenshotAsTexture();
    SavePng(*screen, "render_gltf_board");
    // The board covers world x -2..0, left of the screen's centre; back faces would be culled.
    const int cx = ScreenWidth / 2, cy = ScreenHeight / 2;
    // Texture rows count up from the bottom, so cy + 95 is above the centre. The samples 40 pixels
    // to the left hit the board, one in each half of the picture.
    EXPECT_TRUE(Near(screen->GetPixel32(cx - 40, cy + 95), {255, 0, 0, 255})) << "the image's top row on top";
    EXPECT_TRUE(Near(screen->GetPixel32(cx - 40, cy - 95), {0, 0, 255, 255})) << screen->GetPixel32(cx - 40, cy - 95);
    EXPECT_TRUE(Near(screen->GetPixel32(cx + 40, cy), {0, 0, 0, 255})) << "nothing right of the centre";
}

TEST_F(GltfLoaderTest, NodeRotationsAreMirroredWithThePositions) {
    // +90 degrees about glTF's Y turns glTF's +Z to its +X, which is the engine's -X.
    const std::string document = QuadDocument(false, 90.f);
    auto model = render::GltfLoader::Load(Span(document), "board");
    ASSERT_TRUE(model) << model.Error();
    engine::SceneObject* root = model.Value()->Instantiate();
    // Without mirroring the rotation, the node would face +X here. The sign of x is what tells the
    // two results apart.
    const glm::vec3 forward = root->GetTransform()->Find("Board")->Forward();
    EXPECT_TRUE(glm::all(glm::epsilonEqual(forward, glm::vec3(-1.f, 0.f, 0.f), 1e-5f)));
}

TEST_F(GltfLoaderTest, ExternalFilesComeFromTheReaderAndFailuresNameTheModel) {
    // Only the geometry buffer becomes an external file, and the picture stays embedded as a data
    // URI.
    const std::string document = QuadDocument(true);
    auto withoutReader = render::GltfLoader::Load(Span(document), "board");
    ASSERT_FALSE(withoutReader);
    EXPECT_NE(withoutReader.Error().find("glTF model 'board'"), std::string::npos) << withoutReader.Error();

    std::vector<std::string> asked;
    // The reader records the name it is asked for and hands back a copy of the fixture's bytes
    // whatever that name is. The list is checked afterwards to see that the document's own URI
    // came through.
    auto withReader = render::GltfLoader::Load(Span(document), "board", [&](const std::string& _uri) {
        asked.push_back(_uri);
        return engine::Result<std::vector<uint8_t>>::Success(std::vector<uint8_t>(buffer.begin(), buffer.end()));
    });
    ASSERT_TRUE(withReader) << withReader.Error();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "board.bin"), asked.end());

    // Three kinds of damage: plain text, a binary header cut off after its version field, and
    // well-formed JSON whose POSITION names accessor 7 though there are no accessors. The second
    // string is given its length of 8 because it contains zero bytes.
    for (const std::string& broken : {std::string("not a model"), std::string("glTF\x02\0\0\0", 8),
                                      std::string(R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":7}}]}]})")}) {
        auto failed = render::GltfLoader::Load(Span(broken), "broken");
        ASSERT_FALSE(failed);
        // A result of 0 from rfind with start position 0 means the message begins with this
        // prefix.
        EXPECT_EQ(failed.Error().rfind("glTF model 'broken': ", 0), 0u) << failed.Error();
    }
}

// One glTF mesh for one renderer: primitives merged into sub-meshes with their materials in
// order, an attribute only one primitive has filled in for the other, primitives naming one
// glTF material sharing it; meshes found by name, else index.
TEST(GltfSingleMesh, PrimitivesBecomeSubMeshesOfOneDrawableMesh) {
    GltfTestDocument gltf;
    // This primitive has three vertices and is used without indices, while the next has four
    // vertices and six indices. Merging has to cope with both forms.
    const int a = gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    const int b = gltf.Floats({2, 0, 0, 3, 0, 0, 2, 1, 0, 3, 1, 0}, "VEC3", 3);
    const int bNormals = gltf.Floats({0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1}, "VEC3", 3);
    const int bIndices = gltf.Indices({0, 1, 2, 1, 3, 2});
    gltf.Doc["materials"] = {{{"name", "Paint"}}, {{"name", "Glass"}}};
    // Hull lists three primitives, the first and last sharing positions and material 0. The second
    // mesh is deliberately named "7", a name that also reads as a number.
    gltf.Doc["meshes"] = {{{"name", "Hull"},
                           {"primitives", {{{"attributes", {{"POSITION", a}}}, {"material", 0}},
                                           {{"attributes", {{"POSITION", b}, {"NORMAL", bNormals}}}, {"indices", bIndices}, {"material", 1}},
                                           {{"attributes", {{"POSITION", a}}}, {"material", 0}}}}},
                          {{"name", "7"}, {"primitives", {{{"attributes", {{"POSITION", a}}}}}}}};
    const std::string text = gltf.Text();
    auto model = render::GltfLoader::Load(GltfTestDocument::Span(text), "boat");
    ASSERT_TRUE(model) << model.Error();

    auto [mesh, materials] = model.Value()->SingleMesh(model.Value()->FindMesh("Hull"));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->Validate(), "");
    // The vertices add up as 3 + 4 + 3 = 10, so the positions used twice are also stored twice.
    // Only the middle primitive brings normals, yet there have to be ten of them to match.
    EXPECT_EQ(mesh->GetVertices().size(), 10u);
    EXPECT_EQ(mesh->GetNormals().size(), 10u);
    ASSERT_EQ(mesh->GetSubMeshes().size(), 3u);
    // The first primitive has no indices of its own and takes up three generated ones, so the
    // second starts at 3.
    EXPECT_EQ(mesh->GetSubMeshes()[1].IndexStart, 3u);
    EXPECT_EQ(mesh->GetSubMeshes()[1].IndexCount, 6u);
    // The first index of the second primitive is 0 in the document and moves up by the three
    // vertices placed before it.
    EXPECT_EQ(mesh->GetIndices()[3], 3u);  // the second primitive's indices follow its vertices
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_EQ(materials[1]->GetName(), "Glass");
    // The comparison is of the material objects themselves, so two equal copies would not pass.
    EXPECT_EQ(materials[0], materials[2]);

    // An empty name gives the first mesh. "1" matches no name and is read as an index, while "7"
    // is found as a name although no mesh has that index. "2" is past the end and "Keel" is
    // neither, so both give -1.
    const std::pair<const char*, int> lookups[] = {{"Hull", 0}, {"", 0}, {"1", 1}, {"7", 1}, {"2", -1}, {"Keel", -1}};
    for (const auto& [name, index] : lookups) EXPECT_EQ(model.Value()->FindMesh(name), index) << name;
}

} // namespace
} // namespace tessel_test
