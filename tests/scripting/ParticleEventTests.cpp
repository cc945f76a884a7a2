/*
 * Drops a single particle through a trigger box onto a solid one and checks what a script
 * component on the emitter's object hears. The watcher is attached before the particle is emitted,
 * and the fixed steps then carry the particle through both volumes. The order of the recorded
 * calls proves the path: trigger first, collision second.
 */
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/ParticleSystem.h"

namespace {

// A script component on a particle system's object hears its particles hit a box collider
// (once, with the box's object) and enter a trigger volume on the way.
class ParticleEventTest : public tessel_test::ScriptHostTest {};

TEST_F(ParticleEventTest, ParticleCollisionAndTriggerReachTheScriptComponent) {
    std::unique_ptr<TesselHook> host = StartHost("HostTests");
    ASSERT_TRUE(host->IsInitialized());
    TakeCalls(*host);

    engine::SceneObject* box = engine::SceneObject::Create("Box");
    // Centred on the origin and 1 m high, so its top face lies at y = 0.5.
    box->AddComponent<physics::BoxCollider>()->Size = {4.f, 1.f, 4.f};
    engine::SceneObject* gate = engine::SceneObject::Create("Gate");
    gate->GetTransform()->SetPosition({0.f, 2.f, 0.f});
    gate->AddComponent<physics::BoxCollider>()->IsTrigger = true;

    engine::SceneObject* spout = engine::SceneObject::Create("Spout");
    spout->GetTransform()->SetPosition({0.f, 4.f, 0.f});
    auto* particles = spout->AddComponent<render::ParticleSystem>();
    particles->PlayOnAwake = false;
    // With no automatic emission the particle from Emit(1) is the only one, which makes the
    // expected calls exact.
    particles->EmissionRate = 0.f;
    particles->ConeAngle = 0.f;
    // No start speed and no cone angle give a straight fall: the 3.5 m from y = 4 to the box's top
    // at 20 m/s² take sqrt(2 * 3.5 / 20), about 0.59 s.
    particles->StartSpeed = {0.f, 0.f};
    particles->Gravity = {0.f, -20.f, 0.f};
    particles->Collision = true;
    // A loss of 1 uses up the whole lifetime at the first hit, so there is no second collision and
    // the count ends at zero.
    particles->LifetimeLoss = 1.f;
    auto& domain = *host->GetAppDomain();
    domain.InvokeStatic("HostTests.Main", "AddParticleWatcher", {domain.NewObjectHandle("Engine.SceneObject", spout)});
    particles->Emit(1);

    StepFixed(100);
    EXPECT_EQ(TakeCalls(*host), "ParticleTrigger;ParticleCollision:Box;");
    EXPECT_EQ(particles->ParticleCount(), 0u);
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, ""));
}

} // namespace
