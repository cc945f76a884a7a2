// Particle systems: repeatable emission, the live-particle cap, lifetimes under gravity, hits
// on physics colliders and trigger volumes, and the billboard pass (an orthographic camera
// maps one world unit to one pixel with the screen's centre at the origin).
#include "RenderTestSupport.h"
#include "platform/engine/Transform.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/IParticleReceiver.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Primitives.h"
#include "platform/render/ScreenCapture.h"
#include "support/EngineFixture.h"

namespace tessel_test {
namespace {

using render::Color32;
using render::ParticleSystem;

// Emits particles under fixed settings, advances them in fixed steps, then judges them by the
// particle list, by recorded receiver events or by pixels of a captured screen. The recorder
// component can sit on the emitter as well as on a collider, so separate event lists show who was
// told of a hit and in which order. Simulation tests need only a stepped engine. Drawing tests add
// a camera with one unit per pixel and place motionless particles, so that expected colours follow
// from plain arithmetic.
class ParticleRecorder : public engine::Behaviour, public render::IParticleReceiver {
public:
    std::vector<std::string> Events;
    void OnParticleCollision(engine::SceneObject& _other) override { Events.push_back("Collision:" + _other.GetName()); }
    void OnParticleTrigger() override { Events.push_back("Trigger"); }
    // Hands the events over and leaves the list empty, so a later check sees only what happened
    // since the previous one.
    std::vector<std::string> Take() { return std::exchange(Events, {}); }
};

class ParticleSimulationTest : public EngineTest {
protected:
    ParticleSystem* Emitter(const char* _name, const glm::vec3& _position = glm::vec3(0.f)) {
        engine::SceneObject* object = engine::SceneObject::Create(_name);
        object->GetTransform()->SetPosition(_position);
        return object->AddComponent<ParticleSystem>();
    }
    // Frames until _seconds of fixed steps have run.
    void Run(double _seconds) { engine.StepSeconds(_seconds); }

    // Copies the positions out, because the seed test destroys the system before it compares them.
    static std::vector<glm::vec3> Positions(const ParticleSystem& _system) {
        std::vector<glm::vec3> out;
        for (const render::Particle& p : _system.GetParticles()) out.push_back(p.Position);
        return out;
    }
};

TEST_F(ParticleSimulationTest, TheSameSeedGivesTheSameParticlesAndAnotherSeedDifferent) {
    // Every run builds its own object and destroys it at once, so nothing carries over from one
    // run to the next. The comparison below is exact, which demands the same random draws in the
    // same order.
    const auto run = [&](int _seed) {
        ParticleSystem* system = Emitter("Sparks");
        system->RandomSeed = _seed;
        system->EmissionRate = 40.f;
        system->StartSpeed = {1.f, 4.f};
        system->StartLifetime = {0.5f, 2.f};
        system->ConeAngle = 60.f;
        system->Gravity = {0.f, -9.81f, 0.f};
        system->Play();
        Run(1.0);
        std::vector<glm::vec3> positions = Positions(*system);
        engine::DestroyImmediate(system->GetSceneObject());
        return positions;
    };
    const std::vector<glm::vec3> first = run(7);
    // At 40 per second about 40 particles are emitted and the short-lived ones are gone after a
    // second. The bound keeps the comparison from passing on empty lists.
    ASSERT_GT(first.size(), 20u);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
    // Seed 0 means "any", which a stepped run fixes.
    EXPECT_EQ(run(0), run(0));
}

TEST_F(ParticleSimulationTest, TheLiveParticleCapHoldsAgainstRateAndBursts) {
    ParticleSystem* system = Emitter("Fountain");
    system->MaxParticles = 50;
    system->EmissionRate = 1000.f;
    system->Bursts = {{0.f, 200}, {0.5f, 200}};
    // Long lifetimes keep the pool full, so the cap has to hold by refusing new particles and not
    // by old ones dying.
    system->StartLifetime = {10.f, 10.f};
    system->Play();
    size_t most = 0;
    for (int frame = 0; frame < 60; ++frame) {
        engine.Step();
        // Sampled after every frame, since a count at the end would miss an overshoot in between.
        // Equality with 50 also shows that the cap is reached.
        most = std::max(most, system->ParticleCount());
    }
    EXPECT_EQ(most, 50u);
    system->Clear();
    // Direct emission obeys the same cap: 80 are asked for from an empty system and 50 live.
    system->Emit(80);
    EXPECT_EQ(system->ParticleCount(), 50u);
}

TEST_F(ParticleSimulationTest, BurstsLiveTheirLifetimeFallingUnderGravityAndShrinkOverLife) {
    ParticleSystem* system = Emitter("Drop", {0.f, 10.f, 0.f});
    system->PlayOnAwake = false;
    system->Looping = false;
    system->Duration = 0.1f;
    system->EmissionRate = 0.f;
    system->Bursts = {{0.f, 5}};
    system->StartSpeed = {0.f, 0.f};
    // Equal ends fix the lifetime at 0.5 s, so all five are alive after 0.2 s and none after 0.6
    // s.
    system->StartLifetime = {0.5f, 0.5f};
    system->Gravity = {0.f, -10.f, 0.f};
    system->SizeOverLifetime = {1.f, 0.f};
    system->Play();
    Run(0.2);
    ASSERT_EQ(system->ParticleCount(), 5u);
    // A reference into the system's own list, used only before the next Run changes that list.
    const render::Particle& p = system->GetParticles()[0];
    // Starting from rest, the speed is gravity times age. Using the particle's own age keeps the
    // check independent of how many steps it has received.
    EXPECT_NEAR(p.Velocity.y, -10.f * p.Age, 1e-4f);
    EXPECT_LT(p.Position.y, 10.f - 0.15f);  // about 0.2 m fallen after 0.2 s
    // The factor falls linearly from 1 to 0 over the lifetime, so at age 0.2 the size is 1 - 0.2 /
    // 0.5 = 0.6.
    EXPECT_NEAR(system->SizeOf(p), 1.f - p.Age / 0.5f, 1e-4f);
    Run(0.4);
    EXPECT_EQ(system->ParticleCount(), 0u);
    EXPECT_FALSE(system->IsPlaying());  // the single cycle ended and nothing is left
}

TEST_F(ParticleSimulationTest, AParticleHittingABoxIsReportedOnceToBothObjectsAndTriggersPassThrough) {
    engine::SceneObject* box = engine::SceneObject::Create("Box");
    // One unit high around the origin, so its top surface lies at y = 0.5, the height the bounce
    // check uses.
    box->AddComponent<physics::BoxCollider>()->Size = {4.f, 1.f, 4.f};
    auto* onBox = box->AddComponent<ParticleRecorder>();
    engine::SceneObject* gate = engine::SceneObject::Create("Gate");
    // Between the spout at y = 4 and the box, so the trigger has to be reported before the
    // collision.
    gate->GetTransform()->SetPosition({0.f, 2.f, 0.f});
    gate->AddComponent<physics::BoxCollider>()->IsTrigger = true;

    ParticleSystem* system = Emitter("Spout", {0.f, 4.f, 0.f});
    system->GetTransform()->SetRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(1.f, 0.f, 0.f)));  // up is down
    system->PlayOnAwake = false;
    system->EmissionRate = 0.f;
    system->ConeAngle = 0.f;
    // Falling from 4 to 0.5 at 5 units per second takes about 0.7 s, which fits in the one second
    // run below.
    system->StartSpeed = {5.f, 5.f};
    system->Collision = true;
    // A hit takes the whole lifetime, so the particle dies on the box and cannot report a second
    // collision.
    system->LifetimeLoss = 1.f;
    auto* onSpout = system->GetSceneObject()->AddComponent<ParticleRecorder>();
    system->Emit(1);
    Run(1.0);
    EXPECT_EQ(onSpout->Take(), (std::vector<std::string>{"Trigger", "Collision:Box"}));
    EXPECT_EQ(onBox->Take(), std::vector<std::string>{"Collision:Spout"});
    EXPECT_EQ(system->ParticleCount(), 0u);

    // With bounce instead, the particle leaves the surface upwards.
    system->LifetimeLoss = 0.f;
    system->Bounce = 0.5f;
    // Below the gate and 0.5 above the box top: the particle arrives after about 0.1 s, and no
    // trigger event belongs in the expected list.
    system->GetTransform()->SetPosition({0.f, 1.f, 0.f});
    system->Emit(1);
    Run(0.1);
    EXPECT_EQ(onSpout->Take(), std::vector<std::string>{"Collision:Box"});
    ASSERT_EQ(system->ParticleCount(), 1u);
    EXPECT_GT(system->GetParticles()[0].Velocity.y, 0.f);
    EXPECT_GT(system->GetParticles()[0].Position.y, 0.5f);
}

class ParticleDrawingTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it touches an engine without a phone.
        if (IsSkipped()) return;
        camera = AddPixelCamera();
    }
    // One particle with no speed and equal ends for size and colour, so that nothing drawn depends
    // on a random draw.
    ParticleSystem* Still(const glm::vec3& _at, float _size, const glm::vec4& _color) {
        engine::SceneObject* object = engine::SceneObject::Create("Particles");
        object->GetTransform()->SetPosition(_at);
        auto* system = object->AddComponent<ParticleSystem>();
        system->EmissionRate = 0.f;
        system->StartSpeed = {0.f, 0.f};
        system->StartSize = {_size, _size};
        system->StartColorMin = system->StartColorMax = _color;
        system->Emit(1);
        return system;
    }
    static Color32 At(const render::Texture& _image, float _x, float _y) {
        // World origin is the screen's centre, so (-80, 0) reads pixel (100, 320) of the 360 by
        // 640 image.
        return _image.GetPixel32(int(ScreenWidth / 2 + _x), int(ScreenHeight / 2 + _y));
    }
    render::Camera* camera = nullptr;
};

TEST_F(ParticleDrawingTest, ParticlesAreRoundDotsOrTexturedQuadsBehindNearerMeshes) {
    Still({-80.f, 0.f, 0.f}, 40.f, {1.f, 0.f, 0.f, 1.f});
    auto white = render::Texture::Create(1, 1);
    white->SetPixel(0, 0, Color32{255, 255, 255, 255});
    white->Apply();
    ParticleSystem* textured = Still({80.f, 0.f, 0.f}, 40.f, {0.f, 1.f, 0.f, 1.f});
    textured->Texture = engine::Ref<render::Texture>(white.get());
    engine::SceneObject* cover = render::CreatePrimitive(render::PrimitiveType::Quad);
    cover->GetTransform()->SetPosition({80.f, 0.f, -5.f});
    // The cover reaches 10 units from its centre and the particle 20, so the particle's corners
    // stay visible around it.
    cover->GetTransform()->SetLocalScale(glm::vec3(20.f));
    auto material = cover->GetComponent<render::MeshRenderer>()->GetMaterial();
    material->Shading = render::ShadingMode::Unlit;
    material->Color = {0.f, 0.f, 1.f, 1.f};

    engine.Step();
    auto image = render::ScreenCapture::CaptureScreenshotAsTexture();
    SavePng(*image, "particles");
    const auto expectAt = [&](float _x, float _y, Color32 _expected) {
        const Color32 seen = At(*image, _x, _y);
        EXPECT_TRUE(Near(seen, _expected)) << "at " << _x << ", " << _y << ": " << seen;
    };
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    expectAt(-80.f, 0.f, red);
    // The offset (18, 18) is about 25.5 from the centre: inside the quad's half size of 20 on both
    // axes, but beyond the dot's radius of 20.
    expectAt(-80.f + 18.f, 18.f, black);  // outside the round dot
    expectAt(80.f, 0.f, blue);            // the nearer quad hides the particle
    expectAt(80.f + 17.f, 17.f, green);   // the textured quad's corner
    expectAt(80.f + 25.f, 0.f, black);
    EXPECT_EQ(render::FrameRenderer::Current().GetStatistics().ParticleQuads, 2u);

    // Colour over the lifetime tints what is drawn.
    textured->ColorOverLifetimeStart = textured->ColorOverLifetimeEnd = {1.f, 0.f, 1.f, 1.f};
    engine.Step();
    image = render::ScreenCapture::CaptureScreenshotAsTexture();
    // Green times magenta leaves no channel: (0 * 1, 1 * 0, 0 * 1) is black.
    expectAt(80.f + 17.f, 17.f, black);
}

} // namespace
} // namespace tessel_test
