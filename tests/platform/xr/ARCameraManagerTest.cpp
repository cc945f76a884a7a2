// The camera feed: camera manager images and frame events, the sensor's view of the world,
// and the camera background.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/xr/ARCameraBackground.h"
#include "platform/xr/ARCameraManager.h"
#include "platform/xr/XRSimulation.h"
#include "support/XRCameraTestSupport.h"

namespace {

using tessel_test::XRCameraTest;

// A GPU is checked for before the phone is made, since these tests read pixels the sensor has
// drawn.
class ARCameraManagerTest : public XRCameraTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_GPU();
        MakePhone();
    }
    // Asked for anew at each use, so a test that calls MakePhone again holds no reference from
    // before.
    static xr::XRSimulation& Simulation() { return xr::XRSimulation::Current(); }
};

TEST_F(ARCameraManagerTest, GivesTheLatestSensorImageWhileEnabled) {
    auto* manager = engine::SceneObject::Create("Camera")->AddComponent<xr::ARCameraManager>();
    ASSERT_NE(manager->GetSubsystem(), nullptr);
    EXPECT_TRUE(manager->GetSubsystem()->SupportsCameraImage());
    std::vector<int64_t> frames;
    // The handler writes to a local vector by reference, so the manager is destroyed at the end of
    // the test while that vector still exists.
    manager->frameReceived += engine::Delegate<void(const xr::ARCameraFrameEventArgs&)>(
        [&](const xr::ARCameraFrameEventArgs& _args) { frames.push_back(_args.frame); });

    xr::XRCpuImage image;
    // A failed acquisition must leave the image invalid, so callers can test either the result or
    // the image.
    EXPECT_FALSE(manager->TryAcquireLatestCpuImage(image)) << "no sensor frame drawn yet";
    EXPECT_FALSE(image.IsValid());
    engine.StepFrames(2);
    ASSERT_TRUE(manager->TryAcquireLatestCpuImage(image));
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.width(), 640);
    EXPECT_EQ(image.height(), 480);
    EXPECT_EQ(image.GetFrame(), Simulation().GetSensorFrame());
    EXPECT_GT(image.GetFrame(), 0);
    // Two steps give exactly two events, one per step, with rising frame numbers.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_LT(frames[0], frames[1]);

    // An image could be acquired just before this, so the failure after the next step comes from
    // disabling the manager alone.
    manager->SetEnabled(false);
    engine.Step();
    xr::XRCpuImage none;
    EXPECT_FALSE(manager->TryAcquireLatestCpuImage(none));
    EXPECT_EQ(frames.size(), 2u) << "no frame events while disabled";

    engine::DestroyImmediate(manager);
}

TEST_F(ARCameraManagerTest, SubsystemAndImagesFollowTheProfile) {
    // Replaces the phone from SetUp. The subsystem still exists here and only its image support is
    // off. Two steps are enough for an image on the default phone, so a failure after them is due
    // to the profile.
    MakePhone({{"cameraImage", false}});
    auto* noImages = engine::SceneObject::Create("Camera")->AddComponent<xr::ARCameraManager>();
    ASSERT_NE(noImages->GetSubsystem(), nullptr);
    EXPECT_FALSE(noImages->GetSubsystem()->SupportsCameraImage());
    engine.StepFrames(2);
    xr::XRCpuImage image;
    EXPECT_FALSE(noImages->TryAcquireLatestCpuImage(image));

    // Without AR there is no subsystem at all, so callers must check for null before using it.
    // Asking the manager for an image stays allowed and returns false.
    MakePhone({{"ar", false}});
    auto* noAr = engine::SceneObject::Create("Camera")->AddComponent<xr::ARCameraManager>();
    EXPECT_EQ(noAr->GetSubsystem(), nullptr);
    EXPECT_FALSE(noAr->TryAcquireLatestCpuImage(image));

    MakePhone();
    auto* destroyed = engine::SceneObject::Create("Camera")->AddComponent<xr::ARCameraManager>();
    ASSERT_NE(destroyed->GetSubsystem(), nullptr);
    // After Destroy the manager returns null, so the subsystem should be fetched again at each use
    // and not kept in a pointer.
    destroyed->GetSubsystem()->Destroy();
    EXPECT_EQ(destroyed->GetSubsystem(), nullptr);
}

// The sensor draws the world from the device pose: a picture straight ahead shows upright and
// unmirrored in the native (top-down) rows of a converted image.
TEST_F(ARCameraManagerTest, AConvertedFrameShowsTheWorldPictureInFront) {
    // Four clearly different colours, so a mirrored or upside-down image puts a wrong colour at
    // every sample point.
    const render::Color32 red{230, 30, 30, 255}, green{30, 200, 40, 255}, blue{30, 40, 220, 255}, white{240, 240, 240, 255};
    xr::SimulatedWorld world;
    // The colours are passed bottom row first: blue and white below, red and green above.
    world.Pictures.push_back(UprightPicture("quadrants", Quadrants(64, blue, white, red, green), 0.6f, {0.f, 0.f, 0.7f}));
    Simulation().LoadWorld(std::move(world));
    Simulation().SetDevicePose(LookingFrom({0.f, 0.f, 0.f}));
    auto* manager = engine::SceneObject::Create("Camera")->AddComponent<xr::ARCameraManager>();
    engine.StepFrames(2);

    xr::XRCpuImage image;
    ASSERT_TRUE(manager->TryAcquireLatestCpuImage(image));
    std::vector<uint8_t> bytes;
    // The whole 640 x 480 image is converted at its own size. The span doesn't own its bytes, so
    // the callback copies them. A failed ASSERT in the lambda leaves only the lambda, and the size
    // check after the wait then stops the test.
    image.ConvertAsync({{0, 0, 640, 480}, {640, 480}, render::TextureFormat::RGBA32, xr::CpuImageTransformation::None},
                       [&](xr::AsyncConversionStatus _status, const xr::ConversionParams&, std::span<const uint8_t> _bytes) {
                           ASSERT_EQ(_status, xr::AsyncConversionStatus::Ready);
                           bytes.assign(_bytes.begin(), _bytes.end());
                       });
    // Disposed before the result arrives: a conversion already requested must finish without the
    // caller's image.
    image.Dispose();
    // Waits for at most five steps, so a conversion that never ends fails the test and doesn't
    // hang it.
    for (int i = 0; i < 5 && bytes.empty(); ++i) engine.Step();
    ASSERT_EQ(bytes.size(), 640u * 480u * 4u);
    auto at = [&](int _x, int _row) {
        // Four bytes per pixel, rows from the top: at(260, 180) starts at byte (180 * 640 + 260) *
        // 4 = 461840.
        const uint8_t* p = bytes.data() + (size_t(_row) * 640 + size_t(_x)) * 4;
        return render::Color32{p[0], p[1], p[2], p[3]};
    };
    // Allows a difference of 8 per channel for drawing and conversion; alpha is not compared.
    auto near = [](render::Color32 _a, render::Color32 _b) {
        return std::abs(_a.r - _b.r) <= 8 && std::abs(_a.g - _b.g) <= 8 && std::abs(_a.b - _b.b) <= 8;
    };
    // The picture spans about 356 pixels around the centre; sample 60 pixels in from the middle.
    EXPECT_PRED2(near, at(260, 180), red) << "top-left";
    EXPECT_PRED2(near, at(380, 180), green) << "top-right";
    EXPECT_PRED2(near, at(260, 300), blue) << "bottom-left";
    EXPECT_PRED2(near, at(380, 300), white) << "bottom-right";
    // The picture's left edge is near x = 320 - 178 = 142, so the pixel at (5, 5) shows only the
    // background.
    const glm::vec4 background = Simulation().GetWorld().BackgroundColor;
    EXPECT_PRED2(near, at(5, 5), render::ToColor32({background.r, background.g, background.b, 1.f})) << "around the picture";
}

TEST_F(ARCameraManagerTest, BackgroundFillsTheViewWithACentredCropAndMatchesTheFieldOfView) {
    auto* object = engine::SceneObject::Create("AR Camera");
    auto* camera = object->AddComponent<render::Camera>();
    auto square = render::RenderTarget::Create(300, 300);
    auto wide = render::RenderTarget::Create(800, 200);
    camera->TargetTexture = engine::Ref<render::RenderTarget>(square.get());
    // Starts at a value other than the sensor's 60 degrees, so the check below proves that the
    // background changed it.
    camera->FieldOfView = 45.f;
    // Adding the component sets up the camera at once: the target, crop and field of view are
    // checked before any step.
    auto* background = object->AddComponent<xr::ARCameraBackground>();

    // Narrower than the 4:3 sensor: the full height, the middle three quarters of the width.
    EXPECT_EQ(camera->BackgroundTarget.Get(), &Simulation().GetSensorTarget());
    EXPECT_FLOAT_EQ(camera->FieldOfView, 60.f);
    // The rect holds the corner in x and y and the size in z and w. A square view of a 4:3 image
    // uses 1 / (4/3) = 0.75 of the width, leaving (1 - 0.75) / 2 = 0.125 on each side.
    EXPECT_NEAR(camera->BackgroundUvRect.x, 0.125f, 1e-5f);
    EXPECT_NEAR(camera->BackgroundUvRect.y, 0.f, 1e-5f);
    EXPECT_NEAR(camera->BackgroundUvRect.z, 0.75f, 1e-5f);
    EXPECT_NEAR(camera->BackgroundUvRect.w, 1.f, 1e-5f);
    engine.Step();
    EXPECT_GT(Simulation().GetSensorFrame(), 0) << "the background keeps the sensor drawing";

    // Wider (4:1): the full width, the middle third of the height, a narrower vertical view.
    camera->TargetTexture = engine::Ref<render::RenderTarget>(wide.get());
    // The new target is picked up by the next step; the background component itself is not
    // touched.
    engine.Step();
    EXPECT_NEAR(camera->BackgroundUvRect.x, 0.f, 1e-5f);
    EXPECT_NEAR(camera->BackgroundUvRect.y, 1.f / 3.f, 1e-5f);
    EXPECT_NEAR(camera->BackgroundUvRect.z, 1.f, 1e-5f);
    EXPECT_NEAR(camera->BackgroundUvRect.w, 1.f / 3.f, 1e-5f);
    // A third of the image height is a third of the half angle's tangent, not of the angle:
    // tan(30) / 3 = 0.1925 gives about 21.8 degrees, where dividing the angle would give 20.
    const float expectedFov = glm::degrees(2.f * std::atan(std::tan(glm::radians(30.f)) / 3.f));
    EXPECT_NEAR(camera->FieldOfView, expectedFov, 1e-3f);

    background->SetEnabled(false);
    EXPECT_EQ(camera->BackgroundTarget.Get(), nullptr);
    // No camera manager exists in this test, so disabling the background releases the sensor's
    // only user and its frame number must stand still.
    const int64_t lastSensorFrame = Simulation().GetSensorFrame();
    engine.StepFrames(2);
    EXPECT_EQ(Simulation().GetSensorFrame(), lastSensorFrame) << "released: nobody holds the sensor";
}

} // namespace
