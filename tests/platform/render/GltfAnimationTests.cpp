// glTF animations through the loader and the Animator: node poses at given times for each
// interpolation (in the engine's mirrored space), and a skinned mesh deforming on screen.
#include <fstream>
#include <iterator>

#include <glm/gtc/quaternion.hpp>

#include "GltfTestDocument.h"
#include "RenderTestSupport.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GltfLoader.h"
#include "platform/render/Light.h"
#include "platform/render/ScreenCapture.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace tessel_test {
namespace {

using render::Color32;

class GltfAnimationTest : public RenderTest {};

// One node "Mover" with a translation channel and a rotation channel (about glTF +Y), each
// with keys at 0 and 2 s, in the given interpolation.
std::string MoverDocument(const char* _interpolation) {
    // The document is the base for all three interpolations. Only the layout of the output
    // accessors differs: CUBICSPLINE stores three elements per key, the other two modes store one.
    GltfTestDocument gltf;
    const bool cubic = std::string(_interpolation) == "CUBICSPLINE";
    // A quaternion holds half the angle, so 90 degrees about Y is (0, sin 45°, 0, cos 45°), about
    // (0, 0.707, 0, 0.707) in glTF's x, y, z, w order.
    const float s = std::sin(glm::radians(90.f) / 2.f), c = std::cos(glm::radians(90.f) / 2.f);
    std::vector<float> translations, rotations;
    if (cubic) {
        // in-tangent, value, out-tangent per key: x moves 0 -> 4 with zero tangents (ease in-out).
        translations = {0, 0, 0, 0, 0, 0, 0, 0, 0, /**/ 0, 0, 0, 4, 0, 0, 0, 0, 0};
        // The rotations use the same three-part layout with four components. The values are
        // identity at 0 s and (0, s, 0, c) at 2 s, and the zero elements around them are the
        // tangents.
        rotations = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, s, 0, c, 0, 0, 0, 0};
    } else {
        translations = {0, 0, 0, 4, 0, 0};
        rotations = {0, 0, 0, 1, 0, s, 0, c};
    }
    // Both samplers read this one time accessor. It counts 2 keys, while a cubic output accessor
    // counts 6 elements, so the loader has to pair them three to one.
    const int times = gltf.Floats({0.f, 2.f}, "SCALAR", 1);
    const int t = gltf.Floats(translations, "VEC3", 3);
    const int r = gltf.Floats(rotations, "VEC4", 4);
    gltf.Doc["nodes"].push_back({{"name", "Mover"}});
    // Node 0 is the Mover just added. The two channels below target the same index.
    gltf.Doc["scenes"][0]["nodes"].push_back(0);
    gltf.Doc["animations"] = {{{"name", "Move"},
                               {"samplers", {{{"input", times}, {"output", t}, {"interpolation", _interpolation}},
                                             {{"input", times}, {"output", r}, {"interpolation", _interpolation}}}},
                               {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
                                             {{"sampler", 1}, {"target", {{"node", 0}, {"path", "rotation"}}}}}}}};
    return gltf.Text();
}

TEST_F(GltfAnimationTest, ClipsGiveTheNodePosesOfTheModelForEachInterpolation) {
    // Expected values follow from the eased fraction of the 2 s clip. LINEAR at 0.5 s is a quarter
    // of the way: 4 * 0.25 = 1 and 90 * 0.25 = 22.5, both negated by the mirroring. CUBICSPLINE
    // with zero tangents eases by 3u² - 2u³, which for u = 0.25 is 0.15625, giving 0.625 and
    // 14.0625. STEP holds the first key until the second is reached. Times past 2 s expect the
    // last key's pose.
    struct Case {
        const char* Interpolation;
        float Time;
        float X;      // engine x (mirrored: glTF +x is engine -x)
        float YawDeg;  // about engine +Y (mirrored: glTF's +90 is -90 here)
    } cases[] = {
        {"STEP", 0.5f, 0.f, 0.f},    {"STEP", 2.5f, -4.f, -90.f},
        {"LINEAR", 0.5f, -1.f, -22.5f}, {"LINEAR", 1.f, -2.f, -45.f}, {"LINEAR", -1.f, 0.f, 0.f},
        {"CUBICSPLINE", 0.5f, -0.625f, -14.0625f}, {"CUBICSPLINE", 1.f, -2.f, -45.f}, {"CUBICSPLINE", 3.f, -4.f, -90.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Interpolation) + " at " + std::to_string(c.Time));
        // Span only points into this string, so it has to be a named local that outlives the Load
        // call.
        const std::string document = MoverDocument(c.Interpolation);
        auto model = render::GltfLoader::Load(GltfTestDocument::Span(document), "mover");
        ASSERT_TRUE(model) << model.Error();
        ASSERT_EQ(model.Value()->Animations.size(), 1u);
        engine::SceneObject* root = model.Value()->Instantiate();
        auto* animator = root->GetComponent<anim::Animator>();
        ASSERT_NE(animator, nullptr);
        ASSERT_TRUE(animator->Play("Move", anim::WrapMode::Once));
        // Evaluate moves the freshly started clip on by the given time. The negative case is
        // passed as 0 and therefore expects the first key's pose.
        animator->Evaluate(c.Time < 0.f ? 0.f : c.Time);
        engine::Transform* mover = root->GetTransform()->Find("Mover");
        ASSERT_NE(mover, nullptr);
        EXPECT_NEAR(mover->GetLocalPosition().x, c.X, 1e-4f);
        // Cubic rotations are interpolated on the components and normalised, so their angle
        // is near (not exactly) the eased fraction; compare the facing with a looser bound.
        const glm::vec3 forward = mover->GetLocalRotation() * glm::vec3(0, 0, 1);
        // A yaw of a turns +Z into (sin a, 0, cos a), so atan2(x, z) gives the angle back with its
        // sign: (-1, 0, 0) reads as -90.
        const float yaw = glm::degrees(std::atan2(forward.x, forward.z));
        // For the cubic case at 0.5 s, blending the components gives y = 0.1105 and w = 0.9542, an
        // angle of about 13.2 degrees against the 14.06 in the table. That is inside 2 degrees but
        // far outside the 0.05 used for the other modes.
        EXPECT_NEAR(yaw, c.YawDeg, std::string(c.Interpolation) == "CUBICSPLINE" ? 2.f : 0.05f);
        // Each case instantiates a model of its own, so this one is removed before the next
        // begins.
        engine::DestroyImmediate(root);
    }
}

// A triangle with one morph target moving it along glTF +x; a weights channel 0 -> 1.
TEST_F(GltfAnimationTest, MorphWeightsAnimateAndDeformTheMesh) {
    GltfTestDocument gltf;
    const int position = gltf.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    // The target stores offsets, not positions: at weight 1 all three vertices move by +1 in x.
    const int offset = gltf.Floats({1, 0, 0, 1, 0, 0, 1, 0, 0}, "VEC3", 3);
    const int times = gltf.Floats({0.f, 1.f}, "SCALAR", 1);
    // With a single morph target there is one weight per key. More targets would need that many
    // scalars for each key.
    const int weights = gltf.Floats({0.f, 1.f}, "SCALAR", 1);
    gltf.Doc["nodes"] = {{{"name", "Blob"}, {"mesh", 0}}};
    gltf.Doc["scenes"][0]["nodes"] = {0};
    // The default weight of 0.25 differs from both clip keys, so the first check can tell it from
    // a pose the clip has written.
    gltf.Doc["meshes"] = {{{"weights", {0.25}},
                           {"primitives", {{{"attributes", {{"POSITION", position}}}, {"targets", {{{"POSITION", offset}}}}}}}}};
    // The sampler names no interpolation, which in glTF means LINEAR. The expected weight of 0.5
    // at half time relies on that.
    gltf.Doc["animations"] = {{{"name", "Swell"},
                               {"samplers", {{{"input", times}, {"output", weights}}}},
                               {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}}}}};
    const std::string document = gltf.Text();
    auto model = render::GltfLoader::Load(GltfTestDocument::Span(document), "blob");
    ASSERT_TRUE(model) << model.Error();
    engine::SceneObject* root = model.Value()->Instantiate();
    auto* blob = root->GetComponentInChildren<render::SkinnedMeshRenderer>();
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->BlendShapeWeights, std::vector<float>{0.25f}) << "the mesh's default weights";
    // Vertex 0 starts at x = 0 and moves by 0.25 * 1. No clip has been played yet, so this shows
    // that the default weights already deform the mesh.
    EXPECT_NEAR(blob->GetDeformedMesh()->GetVertices()[0].x, -0.25f, 1e-5f) << "mirrored: glTF +x is engine -x";

    auto* animator = root->GetComponent<anim::Animator>();
    ASSERT_TRUE(animator->Play("Swell", anim::WrapMode::Once));
    animator->Evaluate(0.5f);
    ASSERT_EQ(blob->BlendShapeWeights.size(), 1u);
    EXPECT_NEAR(blob->BlendShapeWeights[0], 0.5f, 1e-5f);
    // Vertex 1 starts at x = 1 and moves by 0.5 * 1 to 1.5, which becomes -1.5 after mirroring.
    EXPECT_NEAR(blob->GetDeformedMesh()->GetVertices()[1].x, -1.5f, 1e-5f);
    EXPECT_EQ(blob->GetMesh()->GetVertices()[1].x, -1.f) << "the shared mesh stays as loaded";
}

// A vertical strip of two joints: the lower half bound to the root joint, the upper half to a
// child joint 1 m up; a clip turns the child joint 90 degrees about the view axis.
std::string BendingStripDocument() {
    GltfTestDocument gltf;
    std::vector<float> positions;
    std::vector<uint8_t> joints;
    std::vector<float> weights;
    std::vector<uint16_t> indices;
    const int rows = 5;  // y = 0, 0.5, 1, 1.5, 2
    // Each row adds a left and a right vertex, so row r owns the indices 2r and 2r + 1, ten
    // vertices in all. The index loop below depends on this order.
    for (int r = 0; r < rows; ++r)
        for (float x : {-0.2f, 0.2f}) {
            const float y = float(r) * 0.5f;
            positions.insert(positions.end(), {x, y, 0.f});
            // The threshold sits just above 1 so that the row at the knee's height stays with
            // joint 0. Rows 1.5 and 2 follow joint 1, and the quad between y = 1 and 1.5 stretches
            // from one joint to the other.
            const uint8_t joint = y > 1.01f ? 1 : 0;
            // glTF gives a vertex four joint slots. The first one carries the whole weight and the
            // other three have weight 0, so no vertex is blended between joints.
            joints.insert(joints.end(), {joint, 0, 0, 0});
            weights.insert(weights.end(), {1.f, 0.f, 0.f, 0.f});
        }
    for (int r = 0; r + 1 < rows; ++r) {
        // The corners of one quad run around its edge: for r = 0 they are 0, 1, 3, 2, split into
        // the triangles 0-1-3 and 0-3-2.
        const uint16_t a = uint16_t(r * 2), b = uint16_t(a + 1), c = uint16_t(a + 3), d = uint16_t(a + 2);
        indices.insert(indices.end(), {a, b, c, a, c, d});
    }
    const int position = gltf.Floats(positions, "VEC3", 3);
    const int joint = gltf.Joints(joints);
    const int weight = gltf.Floats(weights, "VEC4", 4);
    const int index = gltf.Indices(indices);
    // Inverse bind matrices are stored column by column. The hip rests at the origin, so its
    // matrix is the identity. The knee rests at y = 1, so its matrix moves by -1, and in the rest
    // pose the two cancel and leave the vertices where they are.
    const int binds = gltf.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, /**/ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                                  "MAT4", 16);
    const float s = std::sin(glm::radians(90.f) / 2.f), c = std::cos(glm::radians(90.f) / 2.f);
    const int times = gltf.Floats({0.f, 1.f}, "SCALAR", 1);
    // The turn is about Z, the axis the camera looks along, so the strip bends within the picture
    // plane instead of towards the viewer.
    const int turns = gltf.Floats({0, 0, 0, 1, 0, 0, s, c}, "VEC4", 4);
    // Node order matters, because the skin, the scene and the channel refer to nodes by index: 0
    // is the mesh, 1 the hip and 2 the knee. The values in JOINTS_0 index the skin's joint list
    // instead, so joint 1 there means node 2.
    gltf.Doc["nodes"] = {{{"name", "Strip"}, {"mesh", 0}, {"skin", 0}},
                         {{"name", "Hip"}, {"children", {2}}},
                         {{"name", "Knee"}, {"translation", {0, 1, 0}}}};
    gltf.Doc["scenes"][0]["nodes"] = {0, 1};
    gltf.Doc["skins"] = {{{"joints", {1, 2}}, {"inverseBindMatrices", binds}}};
    gltf.Doc["meshes"] = {{{"primitives", {{{"attributes", {{"POSITION", position}, {"JOINTS_0", joint}, {"WEIGHTS_0", weight}}},
                                             {"indices", index}, {"material", 0}}}}}};
    // The test adds no light, so the material is unlit. It sets no base colour, and glTF's default
    // is white, which is what the pixel checks look for. Being double-sided, it shows from either
    // side.
    gltf.Doc["materials"] = {{{"doubleSided", true}, {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}}}};
    gltf.Doc["animations"] = {{{"name", "Bend"},
                               {"samplers", {{{"input", times}, {"output", turns}}}},
                               {"channels", {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}}}}};
    return gltf.Text();
}

TEST_F(GltfAnimationTest, ASkinnedMeshDeformsWhereItsJointMovedAndNowhereElse) {
    const std::string document = BendingStripDocument();
    auto model = render::GltfLoader::Load(GltfTestDocument::Span(document), "strip");
    ASSERT_TRUE(model) << model.Error();
    EXPECT_EQ(model.Value()->JointCount(), 2u);
    engine::SceneObject* root = model.Value()->Instantiate();
    ASSERT_NE(root->GetComponentInChildren<render::SkinnedMeshRenderer>(), nullptr);

    engine::SceneObject* cameraObject = engine::SceneObject::Create("Camera");
    // The camera stands level with the knee, 4 m in front of the strip, so both the upright and
    // the bent shape are in view.
    cameraObject->GetTransform()->SetPosition({0.f, 1.f, -4.f});
    auto* camera = cameraObject->AddComponent<render::Camera>();
    camera->BackgroundColor = {0.f, 0.f, 0.f, 1.f};
    auto* animator = root->GetComponent<anim::Animator>();
    ASSERT_TRUE(animator->Play("Bend", anim::WrapMode::Once));

    // The order matters: the clip time is set, Evaluate with a zero step poses the joints without
    // moving the clip on, and only then is the screen invalidated and captured.
    auto capture = [&](float _time, const char* _name) {
        animator->SetNormalizedTime(_time);
        animator->Evaluate(0.f);
        render::FrameRenderer::Current().InvalidateScreen();
        auto image = render::ScreenCapture::CaptureScreenshotAsTexture();
        SavePng(*image, _name);
        return image;
    };
    auto straight = capture(0.f, "skin_straight");
    auto bent = capture(1.f, "skin_bent");
    engine::Transform* knee = root->GetTransform()->Find("Hip/Knee");
    ASSERT_NE(knee, nullptr);
    // A 90 degree turn about Z has z = sin 45°, about 0.707. The absolute value is used because
    // mirroring changes the direction of the turn.
    ASSERT_GT(std::abs(knee->GetLocalRotation().z), 0.5f) << "the clip turned the knee";

    // World point -> screen pixel through the camera.
    auto pixel = [&](const render::Texture& _image, glm::vec3 _world) {
        const glm::vec3 p = camera->WorldToScreenPoint(_world);
        return _image.GetPixel32(int(p.x), int(p.y));
    };
    const Color32 white{255, 255, 255, 255}, black{0, 0, 0, 255};
    EXPECT_TRUE(Near(pixel(*straight, {0.f, 0.5f, 0.f}), white)) << "the lower half";
    EXPECT_TRUE(Near(pixel(*bent, {0.f, 0.5f, 0.f}), white)) << "the lower half stays";
    // The point at y = 1.75 lies between the two rows that belong wholly to the knee, so it has to
    // empty when the knee turns. After the bend nothing reaches above y = 1.2.
    EXPECT_TRUE(Near(pixel(*straight, {0.f, 1.75f, 0.f}), white)) << "the upper half, straight";
    EXPECT_TRUE(Near(pixel(*bent, {0.f, 1.75f, 0.f}), black)) << "the upper half has left";
    // Turned 90 degrees about the view axis, the upper half lies sideways at the knee's height.
    const Color32 left = pixel(*bent, {-0.75f, 1.f, 0.f}), right = pixel(*bent, {0.75f, 1.f, 0.f});
    // The comparison acts as an exclusive or: exactly one side may be white. The bent part covers
    // 0.5 to 1 m to one side of the knee, so 0.75 falls inside it, and the test does not fix which
    // side that is.
    EXPECT_TRUE(Near(left, white) != Near(right, white)) << left << " " << right;
}

// The dino sample's generated model: it walks (the legs move between frames) and the IK
// pass turns its head toward the camera.
TEST_F(GltfAnimationTest, TheDinoWalksAndItsHeadTurnsToTheCameraInTheIKPass) {
    std::ifstream file(TESSEL_DINO_MODEL, std::ios::binary);
    // The stream buffer iterator reads raw bytes without skipping whitespace. If the file cannot
    // be opened the vector stays empty, and the check on the model is where that would show.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    auto model = render::GltfLoader::Load(bytes, "dino");
    ASSERT_TRUE(model) << model.Error();
    EXPECT_NEAR(double(model.Value()->TriangleCount()), 5000.0, 500.0);
    EXPECT_NEAR(double(model.Value()->JointCount()), 40.0, 4.0);
    engine::SceneObject* dino = model.Value()->Instantiate();
    auto* animator = dino->GetComponent<anim::Animator>();
    ASSERT_TRUE(animator->Play("Walk"));
    animator->Head = "Head";
    animator->IKPass = true;

    engine::SceneObject* cameraObject = engine::SceneObject::Create("Camera");
    const glm::vec3 eye{1.2f, 0.9f, 0.6f};
    cameraObject->SetTag("MainCamera");
    cameraObject->GetTransform()->SetPosition(eye);
    // quatLookAtLH turns +Z onto the given direction, so the camera faces a point 0.6 m up and 0.3
    // m ahead of the origin.
    cameraObject->GetTransform()->SetRotation(glm::quatLookAtLH(glm::normalize(glm::vec3(0.f, 0.6f, 0.3f) - eye), glm::vec3(0, 1, 0)));
    cameraObject->AddComponent<render::Camera>();
    engine::SceneObject::Create("Light")->AddComponent<render::Light>();

    engine::Transform* head = dino->GetTransform()->Find("Hips/Spine1/Spine2/Spine3/Spine4/Neck1/Neck2/Neck3/Head");
    engine::Transform* thigh = dino->GetTransform()->Find("Hips/ThighL");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(thigh, nullptr);
    animator->LookAtCamera = true;
    // The zero step applies the clip's first pose together with the head turn, so the switches
    // above have to be set before it.
    animator->Evaluate(0.f);
    const glm::vec3 facing = head->GetRotation() * glm::vec3(0, 0, 1);
    // A dot product above 0.999 between unit vectors means the head points within about 2.6
    // degrees of the camera. The direction is taken from the head's own position, not from the
    // model's origin.
    EXPECT_GT(glm::dot(facing, glm::normalize(eye - head->GetPosition())), 0.999f) << "the head looks at the camera";

    // The thigh's rotation is kept from the first pose, before the clip moves on by 0.25 s.
    const glm::quat stride = thigh->GetLocalRotation();
    render::FrameRenderer::Current().InvalidateScreen();
    SavePng(*render::ScreenCapture::CaptureScreenshotAsTexture(), "dino_walk_0");
    animator->Evaluate(0.25f);
    // The dot product of two unit quaternions is the cosine of half the angle between them, so
    // less than 0.99 means a swing of more than about 16 degrees. The absolute value is needed
    // because q and -q are the same rotation.
    EXPECT_LT(std::abs(glm::dot(stride, thigh->GetLocalRotation())), 0.99f) << "the leg swung";
    render::FrameRenderer::Current().InvalidateScreen();
    SavePng(*render::ScreenCapture::CaptureScreenshotAsTexture(), "dino_walk_1");
}

} // namespace
} // namespace tessel_test
