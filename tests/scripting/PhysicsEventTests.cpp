/*
 * Moves box colliders into and out of contact and checks which contacts reach the script host.
 * PhysicsCollisionEvent and PhysicsTriggerEvent are added to objects without being given a host;
 * the tests install one in the algorithm factory's shared tesselHook, and the script records what
 * arrives there. Contacts are found during fixed steps, so every change of position is followed by
 * StepFixed before the record is read.
 */
#include <gtest/gtest.h>

#include "ScriptHostFixture.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "scripting/PhysicsCollisionEvent.h"
#include "scripting/PhysicsTriggerEvent.h"

namespace {

using TesselModule::Runtime::Cores::Common::PhysicsCollisionEvent;
using TesselModule::Runtime::Cores::Common::PhysicsTriggerEvent;

class PhysicsEventTest : public tessel_test::ScriptHostTest {
protected:
    // The collider keeps its default size: centres 0.9 apart along X touch, centres 3 apart do
    // not.
    static engine::SceneObject* Box(const char* _name, float _x) {
        engine::SceneObject* object = engine::SceneObject::Create(_name);
        object->GetTransform()->SetPosition({_x, 0, 0});
        object->AddComponent<physics::BoxCollider>();
        return object;
    }
    // Dereferences the shared hook, so InstallHost must have run earlier in the test.
    TesselHook& Host() { return *Factory::GetAlgorithmFactory().tesselHook; }
    void InstallHost() {
        Factory::GetAlgorithmFactory().tesselHook = StartHost("HostTests");
        // Empties the record of whatever starting the host left in it.
        TakeCalls(Host());
    }
};

// Both pairs touch and part from the same step on, but C and D carry no event component, so only
// A's contact may appear in the record.
TEST_F(PhysicsEventTest, OnlyObjectsCarryingTheComponentReportTheirCollisions) {
    InstallHost();
    engine::SceneObject* reporting = Box("A", 0);
    engine::SceneObject* partner = Box("B", 3);
    reporting->AddComponent<PhysicsCollisionEvent>();
    engine::SceneObject* silent = Box("C", 10);
    engine::SceneObject* silentPartner = Box("D", 13);
    (void)silent;
    // One step with the boxes apart, so the contact that follows counts as new.
    StepFixed();

    partner->GetTransform()->SetPosition({0.9f, 0, 0});
    silentPartner->GetTransform()->SetPosition({10.9f, 0, 0});
    // The first step reports the enter and the second the stay; a further step would add another
    // stay and break the expected string.
    StepFixed(2);
    partner->GetTransform()->SetPosition({3, 0, 0});
    StepFixed();
    EXPECT_EQ(TakeCalls(Host()), "CollisionEnter:B;CollisionStay:B;CollisionExit:B;");
}

TEST_F(PhysicsEventTest, TriggersReportTheirOwnObjectAndTheOther) {
    InstallHost();
    engine::SceneObject* gate = Box("Gate", 0);
    gate->GetComponent<physics::BoxCollider>()->IsTrigger = true;
    gate->AddComponent<PhysicsTriggerEvent>();
    engine::SceneObject* ball = Box("Ball", 3);
    StepFixed();
    ball->GetTransform()->SetPosition({0.5f, 0, 0});
    StepFixed();
    ball->GetTransform()->SetPosition({3, 0, 0});
    StepFixed();
    // Each line names the gate, which carries the component, before the ball that entered it.
    EXPECT_EQ(TakeCalls(Host()), "TriggerEnter:Gate>Ball;TriggerExit:Gate>Ball;");
}

TEST_F(PhysicsEventTest, ContactsWithoutAHostOrWithADisposedOneAreIgnored) {
    engine::SceneObject* reporting = Box("A", 0);
    reporting->AddComponent<PhysicsCollisionEvent>();
    engine::SceneObject* partner = Box("B", 0.9f);
    // The boxes already overlap, so a contact is raised while no host is installed.
    EXPECT_NO_THROW(StepFixed(2));  // no host at all

    InstallHost();
    // Taken before Dispose so that the script's record can still be read afterwards.
    std::shared_ptr<script::ScriptDomain> domain = Host().GetAppDomain();
    Host().Dispose();
    // Parting the boxes ends the contact, which would be reported as an exit if the disposed host
    // were still called.
    partner->GetTransform()->SetPosition({3, 0, 0});
    StepFixed();
    EXPECT_EQ(script::ToStdString(domain->InvokeStatic("HostTests.Main", "TakeCalls")), "");
    EXPECT_FALSE(log.ContainsPart(engine::LogLevel::Error, ""));
}

} // namespace
