/*
 * Moves simple colliders in and out of contact, runs fixed steps, and compares the strings
 * gathered by a recorder on each object with the expected enter, stay and exit calls. Two
 * separated boxes with a recorder each stand ready before a test body runs; a test then changes
 * transforms or colliders, calls StepFixed and drains a recorder with Take. Because Take empties
 * the log, a comparison covers only what came since the last Take on that recorder. Several tests
 * also change the scene from inside a contact call, through OnEvent, to pin down which calls still
 * follow.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Scene.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"

namespace {

using Events = std::vector<std::string>;
using tessel_test::ContactRecorder;

class ContactsTest : public tessel_test::PhysicsTest {
protected:
    // Members initialise in declaration order, so both boxes must stand before the recorders that
    // are added to them. Unit boxes centred at x = 0 and x = 3 leave a gap of 3 - 0.5 - 0.5 = 2.
    engine::SceneObject* a = Box("A", {0, 0, 0});
    engine::SceneObject* b = Box("B", {3, 0, 0});
    ContactRecorder* onA = a->AddComponent<ContactRecorder>();
    ContactRecorder* onB = b->AddComponent<ContactRecorder>();

    // Unit boxes meet at a centre distance of 1, so 0.9 makes them overlap by 0.1.
    void Touch() { b->GetTransform()->SetPosition({0.9f, 0, 0}); }
    void Separate() { b->GetTransform()->SetPosition({3, 0, 0}); }
};

TEST_F(ContactsTest, BoxesMovedTogetherEnterStayAndExitOnBothObjects) {
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{});

    Touch();
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{"CollisionEnter:B"});
    EXPECT_EQ(onB->Take(), Events{"CollisionEnter:A"});
    StepFixed(2);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(onA->Take(), (Events{"CollisionStay:B", "CollisionStay:B"}));
    EXPECT_EQ(onB->Take(), (Events{"CollisionStay:A", "CollisionStay:A"}));

    // Each side sees itself as Self; normals push it away from the other, 0.1 deep.
    const physics::Collision& seenByA = onA->Collisions.front();
    // Take clears Events but not Collisions, so front() is still the record of the enter call. The
    // reference points into that vector and must not be used after another step has added to it.
    EXPECT_EQ(seenByA.Self, a->GetComponent<physics::BoxCollider>());
    EXPECT_EQ(seenByA.Other, b->GetComponent<physics::BoxCollider>());
    EXPECT_EQ(seenByA.OtherObject, b);
    // An empty list would let the loop pass without checking anything, so the test stops here
    // instead.
    ASSERT_FALSE(seenByA.Contacts.empty());
    for (const physics::ContactPoint& contact : seenByA.Contacts) {
        // B lies on the +x side, so A is pushed towards -x. A's face is at 0.5 and B's at 0.9 -
        // 0.5 = 0.4: they overlap by 0.1, and the expected point 0.45 is halfway between the two
        // faces.
        EXPECT_NEAR(contact.Normal.x, -1.f, 1e-4f);
        EXPECT_NEAR(contact.Separation, -0.1f, 1e-3f);
        EXPECT_NEAR(contact.Point.x, 0.45f, 1e-3f);
    }
    ASSERT_FALSE(onB->Collisions.empty());
    EXPECT_NEAR(onB->Collisions.front().Contacts.front().Normal.x, 1.f, 1e-4f);

    Separate();
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{"CollisionExit:B"});
    EXPECT_EQ(onB->Take(), Events{"CollisionExit:A"});
    // One more step apart adds nothing: a pair ends with a single exit.
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{});
}

TEST_F(ContactsTest, ShapesWithinBulletsMarginButApartDoNotTouch) {
    // Bullet keeps contacts a little beyond the surfaces; those are not touching.
    auto* sphere = b->AddComponent<physics::SphereCollider>();
    // With the box switched off, the sphere is the one collider left on b that can meet A.
    b->GetComponent<physics::BoxCollider>()->SetEnabled(false);
    // The default radius is 0.5, so the sphere begins at 1.01 - 0.5 = 0.51, a gap of 0.01 from A's
    // face at 0.5.
    b->GetTransform()->SetPosition({1.01f, 0, 0});
    StepFixed(2);
    EXPECT_EQ(onA->Take(), Events{});
    // The surface moves to 1.01 - 0.52 = 0.49 and now overlaps A by 0.01. Writing the field is
    // enough; the next step picks up the new shape.
    sphere->Radius = 0.52f;
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{"CollisionEnter:B"});
}

TEST_F(ContactsTest, ATriggerGivesTriggerCallsAndNoCollisionCalls) {
    // One trigger in the pair is enough: A's box stays solid, yet both sides get trigger calls.
    b->GetComponent<physics::BoxCollider>()->IsTrigger = true;
    Touch();
    StepFixed(2);
    EXPECT_EQ(onA->Take(), (Events{"TriggerEnter:B", "TriggerStay:B"}));
    EXPECT_EQ(onB->Take(), (Events{"TriggerEnter:A", "TriggerStay:A"}));
    Separate();
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{"TriggerExit:B"});
    EXPECT_EQ(onB->Take(), Events{"TriggerExit:A"});
    // Only collision calls add to Collisions, and Take never clears it, so this check spans the
    // whole test.
    EXPECT_TRUE(onA->Collisions.empty());
}

TEST_F(ContactsTest, ADisabledBehaviourReceivesNothingWhileTheOtherSideDoes) {
    // This disables the recorder, not A's collider, so the pair still forms and B is told as
    // usual.
    onA->SetEnabled(false);
    Touch();
    StepFixed(2);
    EXPECT_EQ(onA->Take(), Events{});
    EXPECT_EQ(onB->Take(), (Events{"CollisionEnter:A", "CollisionStay:A"}));
    onA->SetEnabled(true);
    StepFixed();
    // The pair is already two steps old, so the recorder joins in with a stay; the enter it missed
    // is not made up for.
    EXPECT_EQ(onA->Take(), Events{"CollisionStay:B"});
}

TEST_F(ContactsTest, AColliderLeavingTheWorldEndsItsPairsWithoutExit) {
    auto* box = b->GetComponent<physics::BoxCollider>();
    Touch();
    StepFixed();
    // The enter calls are drained here so that the comparisons below see only what follows the
    // collider's removal.
    onA->Take();
    onB->Take();

    box->SetEnabled(false);
    StepFixed(2);
    EXPECT_EQ(onA->Take(), Events{});
    EXPECT_EQ(onB->Take(), Events{});
    // Coming back while still overlapping counts as a new contact: an enter rather than a stay
    // shows that the old pair was forgotten.
    box->SetEnabled(true);
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{"CollisionEnter:B"});

    // Deactivating the whole object acts like disabling its collider. The log was just drained, so
    // an exit would show up as an extra entry before the new enter.
    b->SetActive(false);
    StepFixed();
    b->SetActive(true);
    StepFixed();
    EXPECT_EQ(onA->Take(), Events{"CollisionEnter:B"});
}

TEST_F(ContactsTest, DestroyingDuringItsOwnEnterIsSafe) {
    struct Case {
        const char* Name;
        bool Immediate;
        Events OtherSees;  // A has the lower id, so it hears first
    };
    // With DestroyImmediate, A is gone before B's turn, so B hears nothing. With Destroy, A lasts
    // long enough for B to get its enter, but no stay or exit follows.
    const Case cases[] = {
        {"DestroyImmediate", true, {}},
        {"Destroy", false, {"CollisionEnter:A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // These boxes stand at x = 10 and 13, clear of the fixture's own at 0 and 3, and are made
        // anew for each case because the hook destroys one of them.
        engine::SceneObject* self = Box("A", {10, 0, 0});
        engine::SceneObject* other = Box("B", {13, 0, 0});
        auto* selfRecorder = self->AddComponent<ContactRecorder>();
        auto* otherRecorder = other->AddComponent<ContactRecorder>();
        selfRecorder->OnEvent = [&, self](const std::string&) {
            if (c.Immediate) engine.GetScene().DestroyImmediate(self);
            else engine::Destroy(self);
        };
        other->GetTransform()->SetPosition({10.5f, 0, 0});
        // The enter comes in the first step; the other two would reveal a stray stay or exit.
        StepFixed(3);
        EXPECT_EQ(otherRecorder->Take(), c.OtherSees);
        engine::DestroyImmediate(other);
    }
}

TEST_F(ContactsTest, DestroyingTheOtherDuringACallbackStopsTheRemainingCalls) {
    auto* second = a->AddComponent<ContactRecorder>();
    // The hook runs inside onA's own call, so b is gone before the second recorder on the same
    // object gets its turn. onB is not checked afterwards because it goes with b.
    onA->OnEvent = [&](const std::string&) { engine::DestroyImmediate(b); };
    b->GetComponent<physics::BoxCollider>()->IsTrigger = true;
    Touch();
    StepFixed(2);
    EXPECT_EQ(onA->Take(), Events{"TriggerEnter:B"});
    EXPECT_EQ(second->Take(), Events{});
}

TEST_F(ContactsTest, DisablingTheOtherColliderDuringACallbackStopsItsCalls) {
    // A hears first, so B's collider has left the world before B's turn. B's enter is dropped
    // although its object and recorder still exist, and A gets no exit in the second step.
    onA->OnEvent = [&](const std::string&) { b->GetComponent<physics::BoxCollider>()->SetEnabled(false); };
    Touch();
    StepFixed(2);
    EXPECT_EQ(onA->Take(), Events{"CollisionEnter:B"});
    EXPECT_EQ(onB->Take(), Events{});
}

TEST_F(ContactsTest, AThrowingReceiverIsLoggedAndTheStepGoesOn) {
    // Only the enter throws, so the stay in the next step can show that the recorder is still
    // being called.
    onA->OnEvent = [](const std::string& _event) {
        if (_event == "CollisionEnter:B") throw std::runtime_error("boom");
    };
    Touch();
    StepFixed();
    EXPECT_TRUE(log.ContainsPart(engine::LogLevel::Error, "ContactRecorder.OnCollisionEnter: boom"));
    EXPECT_EQ(onB->Take(), Events{"CollisionEnter:A"}) << "the other side is still told";
    StepFixed();  // the frame ended normally: the next ones run
    // The enter is listed although its call threw, because Note stores the event before it runs
    // the hook.
    EXPECT_EQ(onA->Take(), (Events{"CollisionEnter:B", "CollisionStay:B"}));
}

TEST_F(ContactsTest, ColliderShapesFollowTheirFieldsAndTouchAcrossKinds) {
    // A sphere dropped onto a triangle-mesh floor, a convex hull resting on the floor.
    engine::SceneObject* floor = engine::SceneObject::Create("Floor");
    floor->GetTransform()->SetPosition({0, -5, 0});
    auto* mesh = floor->AddComponent<physics::MeshCollider>();
    // The corners form a 10 by 10 square at local height 0, which the object's position puts at y
    // = -5. The two index triples split it along the diagonal from corner 0 to corner 2.
    mesh->SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
    auto* onFloor = floor->AddComponent<ContactRecorder>();

    engine::SceneObject* ball = engine::SceneObject::Create("Ball");
    // The ball's lowest point is -4.45 - 0.5 = -4.95, so it starts 0.05 above the floor.
    ball->GetTransform()->SetPosition({0, -4.45f, 0});
    auto* sphere = ball->AddComponent<physics::SphereCollider>();
    StepFixed();
    EXPECT_EQ(onFloor->Take(), Events{});
    sphere->Radius = 0.5f;  // unchanged
    // Lowering the centre by 0.1 puts the lowest point at -5.05, which is 0.05 into the floor.
    sphere->Center = {0, -0.1f, 0};
    StepFixed();
    EXPECT_EQ(onFloor->Take(), Events{"CollisionEnter:Ball"});

    engine::SceneObject* rock = engine::SceneObject::Create("Rock");
    // The rock's base lies at -5.2 and its tip at -4.2, so the floor at -5 cuts through it, well
    // to the side of the ball.
    rock->GetTransform()->SetPosition({3, -5.2f, 3});
    auto* hull = rock->AddComponent<physics::MeshCollider>();
    hull->Convex = true;
    // A convex shape is given by its corner points alone, here a tetrahedron, so the index list
    // may be empty.
    hull->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {});
    StepFixed();
    // Enter calls come before Stay calls.
    EXPECT_EQ(onFloor->Take(), (Events{"CollisionEnter:Rock", "CollisionStay:Ball"}));

    // Two indices do not make a whole triangle. In the next call the count is right, but index 1
    // points past the single vertex.
    EXPECT_THROW(hull->SetMesh({{0, 0, 0}}, {0, 0}), engine::PreconditionError);
    EXPECT_THROW(hull->SetMesh({{0, 0, 0}}, {0, 0, 1}), engine::PreconditionError);
}

TEST_F(ContactsTest, CollidersAreRegisteredForTemplates) {
    const engine::ComponentType* type = engine::ComponentRegistry::Instance().Find("BoxCollider");
    // The loop below reads through this pointer, so a failed lookup has to end the test here.
    ASSERT_NE(type, nullptr);
    for (const char* field : {"IsTrigger", "Center", "Size"}) EXPECT_NE(type->FindField(field), nullptr) << field;
    for (const char* name : {"SphereCollider", "MeshCollider"})
        EXPECT_NE(engine::ComponentRegistry::Instance().Find(name), nullptr) << name;
}

} // namespace
