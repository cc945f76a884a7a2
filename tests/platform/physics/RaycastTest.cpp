/*
 * Casts rays at boxes and meshes and checks which object is hit, how far away, and what hides a
 * collider from a ray. Two boxes stand on the z axis before each test, and Forward casts from the
 * origin towards them. The tests run no fixed step of their own, so a change to a transform,
 * collider or layer has to show in the very next ray.
 */
#include "PhysicsFixture.h"
#include "platform/physics/MeshCollider.h"

namespace {

using physics::PhysicsWorld;

class RaycastTest : public tessel_test::PhysicsTest {
protected:
    // The boxes are one unit deep, so their front faces are at z = 4.5 and z = 9.5, the distances
    // expected below.
    engine::SceneObject* nearBox = Box("Near", {0, 0, 5});
    engine::SceneObject* farBox = Box("Far", {0, 0, 10});
    PhysicsWorld& world = PhysicsWorld::Current();

    std::optional<physics::RaycastHit> Forward(float _distance, uint32_t _mask = PhysicsWorld::AllLayers,
                                               bool _triggers = true) {
        // The direction has length 2, so the expected distances hold only if the world normalises
        // it. Measured in multiples of the raw vector, the near face would come at 2.25.
        return world.Raycast({0, 0, 0}, {0, 0, 2}, _distance, _mask, _triggers);
    }
};

TEST_F(RaycastTest, HitsTheNearestColliderWithinTheDistance) {
    const auto hit = Forward(20);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->Distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit->Point.z, 4.5f, 1e-3f);
    EXPECT_NEAR(hit->Normal.z, -1.f, 1e-4f);
    EXPECT_EQ(hit->Collider, nearBox->GetComponent<physics::BoxCollider>());
    EXPECT_EQ(hit->SceneObject, nearBox);

    // The face at 4.5 lies just past this limit, and the far box is further still.
    EXPECT_FALSE(Forward(4.4f));
    EXPECT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}));  // unbounded
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, -1}));
    // A zero vector gives no direction to cast in, and that is refused with an exception instead
    // of being reported as a miss.
    EXPECT_THROW(world.Raycast({0, 0, 0}, {0, 0, 0}), engine::PreconditionError);
}

TEST_F(RaycastTest, SkipsWhatIsFilteredOrOutOfTheWorld) {
    // Change hides the near box and Undo brings it back, while Mask and Triggers go to the ray
    // itself. The defaults let everything through, so a row names them only when the filter is
    // what hides the box.
    struct Case {
        const char* Name;
        std::function<void()> Change;
        std::function<void()> Undo;
        uint32_t Mask = PhysicsWorld::AllLayers;
        bool Triggers = true;
    };
    auto* nearCollider = nearBox->GetComponent<physics::BoxCollider>();
    // In the last row ~(1u << 3) sets every bit but bit 3: the near box, moved to layer 3, is
    // passed over while the far box still counts.
    const Case cases[] = {
        {"disabled collider", [&] { nearCollider->SetEnabled(false); }, [&] { nearCollider->SetEnabled(true); }},
        {"inactive object", [&] { nearBox->SetActive(false); }, [&] { nearBox->SetActive(true); }},
        {"trigger not asked for", [&] { nearCollider->IsTrigger = true; }, [&] { nearCollider->IsTrigger = false; },
         PhysicsWorld::AllLayers, false},
        {"layer outside the mask", [&] { nearBox->SetLayer(3); }, [&] { nearBox->SetLayer(0); }, ~(1u << 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        const auto hit = Forward(20, c.Mask, c.Triggers);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->SceneObject, farBox);
        EXPECT_NEAR(hit->Distance, 9.5f, 1e-3f);
        // The cases share one scene, so each must restore it; the next line confirms that the near
        // box can be hit again.
        c.Undo();
        EXPECT_EQ(Forward(20)->SceneObject, nearBox);
    }
    nearBox->GetComponent<physics::BoxCollider>()->IsTrigger = true;
    EXPECT_EQ(Forward(20)->SceneObject, nearBox);  // triggers count by default
}

TEST_F(RaycastTest, SeesObjectsMovedSinceTheLastFixedStep) {
    // No step follows the move, so Raycast has to take in the new transform itself. The face is
    // now at 2 - 0.5 = 1.5; a stale position would still give 4.5.
    nearBox->GetTransform()->SetPosition({0, 0, 2});
    EXPECT_NEAR(Forward(20)->Distance, 1.5f, 1e-3f);
}

TEST_F(RaycastTest, AScaledParentScalesTheChildsBoxAndCenter) {
    engine::SceneObject* parent = engine::SceneObject::Create("Parent");
    parent->GetTransform()->SetPosition({20, 0, 0});
    parent->GetTransform()->SetLocalScale({4, 2, 1});
    // The child sits exactly at the parent's origin, so changing the parent's scale later resizes
    // the box without moving the object.
    engine::SceneObject* child = Box("Child", {20, 0, 0}, parent->GetTransform());
    auto* box = child->GetComponent<physics::BoxCollider>();

    // Along x the box spans 4 units: 18..22.
    auto hit = world.Raycast({10, 0, 0}, {1, 0, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->SceneObject, child);
    // The ray starts at x = 10 and meets the side at 18.
    EXPECT_NEAR(hit->Distance, 8.f, 1e-3f);
    // Along y 2 units: -1..1.
    hit = world.Raycast({20, -10, 0}, {0, 1, 0}, 20);
    ASSERT_TRUE(hit);
    // From y = -10 up to the lower side at -1 is 9.
    EXPECT_NEAR(hit->Distance, 9.f, 1e-3f);

    // The centre is scaled along with the box: 0.25 * 4 = 1, so the box now spans 19..23 and the
    // hit moves from 8 to 9.
    box->Center = {0.25f, 0, 0};  // one world unit along x
    EXPECT_NEAR(world.Raycast({10, 0, 0}, {1, 0, 0}, 20)->Distance, 9.f, 1e-3f);
    // At scale 1 the box is one unit wide around 20.25, so its side is at 19.75 and the distance
    // from 10 is 9.75.
    parent->GetTransform()->SetLocalScale({1, 1, 1});
    EXPECT_NEAR(world.Raycast({10, 0, 0}, {1, 0, 0}, 20)->Distance, 9.75f, 1e-3f);
}

TEST_F(RaycastTest, HitsMeshColliders) {
    engine::SceneObject* wall = engine::SceneObject::Create("Wall");
    wall->GetTransform()->SetPosition({0, 0, 3});
    // The wall stands at z = 3, in front of the near box. The ray passes through x = 0, y = 0,
    // right on the diagonal the two triangles share, so a gap along that edge would let it through
    // to the box.
    wall->AddComponent<physics::MeshCollider>()->SetMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
                                                        {0, 1, 2, 0, 2, 3});
    EXPECT_NEAR(Forward(20)->Distance, 3.f, 1e-3f);
    EXPECT_EQ(Forward(20)->SceneObject, wall);
}

} // namespace
