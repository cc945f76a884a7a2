/*
 * Tests the simulated device from its step order to the pixels its camera sees. Loading a world
 * builds scene objects for it and puts the device at the start pose; each engine step then runs
 * the registered steps, moves the pose along the world's motion and lets the sensor camera follow.
 * The sensor camera is active only while someone holds it, so tests that need its image acquire it
 * first. The determinism test runs on engines of its own, so that two tours start from the same
 * state.
 */
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/render/GraphicsDevice.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Rect.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/Texture.h"
#include "support/XRWorldTestSupport.h"

namespace {

using tessel_test::XRWorldTest;
using Order = xr::XRSimulation::StepOrder;

// The steps are registered out of order on purpose. The expected list shows pose driver, then
// session, then manager, with the two manager steps in the order they were added.
TEST_F(XRWorldTest, StepsRunByOrderThenRegistrationInTheAnimationPhase) {
    std::vector<std::string> ran;
    auto& simulation = Simulation();
    simulation.AddStep(Order::Manager, [&] { ran.push_back("manager 1"); });
    // Belongs to a later order than the pose driver step that removes it, so it must be dropped
    // from the pass that is already running, not only from the next one.
    const auto removed = simulation.AddStep(Order::Session, [&] { ran.push_back("removed"); });
    simulation.AddStep(Order::Session, [&] { ran.push_back("session"); });
    simulation.AddStep(Order::PoseDriver, [&] {
        ran.push_back("pose driver");
        simulation.RemoveStep(removed);  // takes effect at once
    });
    simulation.AddStep(Order::Manager, [&] { ran.push_back("manager 2"); });
    // An ordinary system of the same phase with order 0 still runs after all the simulation steps.
    engine.AddSystem(engine::FramePhase::Animation, 0, [&] { ran.push_back("tweens"); });
    engine.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"pose driver", "session", "manager 1", "manager 2", "tweens"}));
}

TEST_F(XRWorldTest, WorldVisualsAndSensorCamera) {
    xr::SimulatedWorld world = tessel_test::SmallRoom();
    // Only red is below 1, so the product checked further down differs from the plane's own colour
    // and a missing ambient factor would show.
    world.AmbientColor = {0.5f, 1.f, 1.f, 1.f};
    world.BackgroundColor = {0.1f, 0.2f, 0.3f, 1.f};
    world.Sensor.ImageWidth = 320;
    world.Sensor.ImageHeight = 200;
    world.Sensor.VerticalFieldOfView = 50.f;
    auto& simulation = Simulation();
    simulation.LoadWorld(world);
    EXPECT_EQ(simulation.GetDevicePose().Position, world.StartPose.Position);

    engine::SceneObject* root = engine::SceneObject::Find("[Simulated World]");
    ASSERT_NE(root, nullptr);
    engine::Transform* table = root->GetTransform()->Find("table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetSceneObject()->GetLayer(), xr::WorldLayer);
    EXPECT_EQ(table->GetPosition(), glm::vec3(0.f, 0.75f, 1.5f));
    auto* renderer = table->GetSceneObject()->GetComponent<render::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetMesh()->GetVertices().size(), 4u);
    EXPECT_EQ(renderer->GetMaterial()->Shading, render::ShadingMode::Unlit);
    // The material is unlit, so ambient light is multiplied into its colour, component by
    // component, when the visuals are built.
    EXPECT_EQ(renderer->GetMaterial()->Color, world.Planes[0].Color * world.AmbientColor);

    render::Camera& sensor = simulation.GetSensorCamera();
    EXPECT_EQ(sensor.GetSceneObject()->GetName(), "[Simulated Camera]");
    // The mask has just the bit of the world layer, so the sensor does not see virtual content on
    // other layers.
    EXPECT_EQ(sensor.CullingMask, 1 << xr::WorldLayer);
    EXPECT_EQ(sensor.BackgroundColor, world.BackgroundColor);
    EXPECT_FLOAT_EQ(sensor.FieldOfView, 50.f);
    EXPECT_EQ(sensor.TargetTexture.Get(), &simulation.GetSensorTarget());
    EXPECT_EQ(simulation.GetSensorTarget().Width(), 320);
    EXPECT_EQ(simulation.GetSensorTarget().Height(), 200);

    // Active only while held; it follows the device pose.
    EXPECT_FALSE(sensor.GetSceneObject()->IsActiveSelf());
    // Holders are counted: two acquires and one release leave one holder, and the camera stays
    // active until the second release.
    simulation.AcquireSensor();
    simulation.AcquireSensor();
    simulation.ReleaseSensor();
    EXPECT_TRUE(sensor.GetSceneObject()->IsActiveSelf());
    simulation.SetDevicePose({{1.f, 2.f, 3.f}, engine::Transform::EulerToQuat({0.f, 90.f, 0.f})});
    engine.Step();
    EXPECT_EQ(sensor.GetTransform()->GetPosition(), glm::vec3(1.f, 2.f, 3.f));
    EXPECT_EQ(simulation.GetSensorFrame(), engine.GetClock().FrameCount());
    simulation.ReleaseSensor();
    EXPECT_FALSE(sensor.GetSceneObject()->IsActiveSelf());
    // With no holder left, the frame number must stand still while the engine steps on.
    const int64_t last = simulation.GetSensorFrame();
    engine.StepFrames(2);
    EXPECT_EQ(simulation.GetSensorFrame(), last);

    // A new world replaces the visuals.
    simulation.LoadWorld(xr::SimulatedWorld{});
    // The root is looked up again because the load above replaced the old visuals, and the earlier
    // pointers must not be used after it.
    engine::SceneObject* rebuilt = engine::SceneObject::Find("[Simulated World]");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetTransform()->GetChildCount(), 0u);
}

TEST_F(XRWorldTest, LoadWorldFileLogsTheLoadersMessage) {
    EXPECT_FALSE(Simulation().LoadWorldFile("/nonexistent/world.json"));
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "world /nonexistent/world.json: cannot be read"));
}

TEST_F(XRWorldTest, WorldMotionPlaysOnTheEngineClock) {
    xr::SimulatedWorld world = tessel_test::SmallRoom();
    // Two keys one second apart move x from 0 to 1, with both rotations left at their default.
    world.Motion = {{0.0, {{0.f, 1.5f, 0.f}, {}}}, {1.0, {{1.f, 1.5f, 0.f}, {}}}};
    Simulation().LoadWorld(world);
    // Halfway between the keys x should be 0.5; the tolerance allows for the playback time being
    // slightly off the exact half second.
    engine.StepSeconds(0.5);
    EXPECT_NEAR(Simulation().GetDevicePose().Position.x, 0.5f, 0.02f);
    // The clock is now at about 1.5 s, past the last key at 1 s, and the pose stays at that key
    // instead of running on or starting again.
    engine.StepSeconds(1.0);
    EXPECT_FLOAT_EQ(Simulation().GetDevicePose().Position.x, 1.f);
}

// Two runs of the same tour give the same events, step by step.
std::vector<std::string> RunTour() {
    // A new engine for each run, created before Current is asked for the simulation. It is
    // destroyed on return, so the second run inherits no state from the first.
    engine::Engine engine;
    auto& simulation = xr::XRSimulation::Current();
    xr::SimulatedWorld world = tessel_test::SmallRoom();
    world.Motion = {{0.0, {{0.f, 1.5f, 0.f}, engine::Transform::EulerToQuat({35.f, -40.f, 0.f})}},
                    {1.0, {{0.f, 1.5f, 0.f}, engine::Transform::EulerToQuat({35.f, 40.f, 0.f})}},
                    {2.0, {{0.f, 1.3f, 0.5f}, engine::Transform::EulerToQuat({-5.f, 30.f, 0.f})}}};
    simulation.LoadWorld(world);
    engine::SceneObject* root = engine::SceneObject::Create("origin");
    root->AddComponent<xr::ARSessionOrigin>();
    auto* planes = root->AddComponent<xr::ARPlaneManager>();
    planes->SetRequestedDetectionMode(xr::PlaneDetectionMode::Both);
    auto* points = root->AddComponent<xr::ARPointCloudManager>();
    std::vector<std::string> events;
    planes->planesChanged.Add([&](const xr::ARPlanesChangedEventArgs& _args) {
        // The frame number is part of the text, so two runs match only if each change also happens
        // in the same frame. Areas are compared to four decimals.
        for (auto* p : _args.added) events.push_back(fmt::format("{} plane+ {:.4f}", engine.GetClock().FrameCount(), tessel_test::Area(p->GetBoundary())));
        for (auto* p : _args.updated) events.push_back(fmt::format("{} plane~ {:.4f}", engine.GetClock().FrameCount(), tessel_test::Area(p->GetBoundary())));
    });
    points->pointCloudsChanged.Add([&](const xr::ARPointCloudChangedEventArgs& _args) {
        for (auto* c : _args.added) events.push_back(fmt::format("{} cloud+ {}", engine.GetClock().FrameCount(), c->GetPositions().size()));
        for (auto* c : _args.updated) events.push_back(fmt::format("{} cloud~ {}", engine.GetClock().FrameCount(), c->GetPositions().size()));
    });
    // Longer than the last motion key at 2 s, so the whole tour is played.
    engine.StepSeconds(2.5);
    return events;
}

TEST(XRSimulationDeterminism, SameTourSameEvents) {
    const std::vector<std::string> first = RunTour();
    // Guards the comparison below, since two tours without events would also be equal.
    EXPECT_GT(first.size(), 4u);  // planes grow over several frames
    EXPECT_EQ(RunTour(), first);
}

TEST_F(XRWorldTest, SensorImageShowsAPicture) {
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available) GTEST_SKIP() << available.Error();
    MakePhone();
    xr::SimulatedWorld world = tessel_test::SmallRoom();
    world.Planes[1].Texture = nullptr;  // a plain wall, to compare its colour below
    // Left half red, right half blue, as seen from the room.
    std::shared_ptr<render::Texture> texture = render::Texture::Create(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            texture->SetPixel(x, y, x < 4 ? render::Color32{255, 0, 0, 255} : render::Color32{0, 0, 255, 255});
    texture->Apply();
    xr::WorldPicture picture;
    picture.Name = "halves";
    picture.Texture = texture;
    // The texture is 8 x 4, so the picture is 0.8 high and reaches from 1.1 to 1.9 around its
    // centre at 1.5.
    picture.Width = 1.6f;
    // Turning by -90 degrees about X takes the local +Y normal to -Z, which faces the device
    // standing at z = 1.5.
    picture.Pose = {{0.f, 1.5f, 2.49f}, engine::Transform::EulerToQuat({-90.f, 0.f, 0.f})};
    world.Pictures.push_back(picture);
    auto& simulation = Simulation();
    simulation.LoadWorld(world);
    simulation.AcquireSensor();
    simulation.SetDevicePose({{0.f, 1.5f, 1.5f}, {}});  // 1 m in front, the picture fills the middle
    engine.StepFrames(2);

    render::RenderTarget& target = simulation.GetSensorTarget();
    auto pixels = render::Texture::Create(target.Width(), target.Height());
    // ReadPixels copies from the active target, so the sensor's target is made active for the read
    // and released right after it.
    render::RenderTarget::SetActive(&target);
    pixels->ReadPixels({0, 0, target.Width(), target.Height()}, 0, 0);
    render::RenderTarget::SetActive(nullptr);
    const int cy = target.Height() / 2, cx = target.Width() / 2;
    // The samples lie 40 pixels to each side of the centre, well away from the seam between the
    // two halves.
    const render::Color32 left = pixels->GetPixel32(cx - 40, cy), right = pixels->GetPixel32(cx + 40, cy);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 50);
    EXPECT_GT(right.b, 200);
    EXPECT_LT(right.r, 50);
    // Above the picture: the wall's own colour, not the background.
    const render::Color32 wall = pixels->GetPixel32(cx, target.Height() - 5);
    // Ambient light is left out of the expected colour, so this holds only while the room's
    // ambient colour is white.
    const glm::vec4 expected = world.Planes[1].Color * 255.f;
    EXPECT_NEAR(wall.r, expected.r, 6);
    EXPECT_NEAR(wall.g, expected.g, 6);
}

} // namespace
