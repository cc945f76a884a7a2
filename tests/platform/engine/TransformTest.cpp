/*
 * Checks transform arithmetic on live scene objects: what reparenting does to world and local
 * pose, and how Euler angles in degrees map to directions and back. Results are compared with a
 * small tolerance because they pass through rotations in floating point.
 */
#include <glm/gtc/epsilon.hpp>

#include "support/EngineFixture.h"
#include "platform/engine/SceneObject.h"

namespace {

using tessel_test::EngineTest;

// Each component may differ by less than 1e-4. The tolerance is absolute, which suits the small
// values used here.
bool Near(const glm::vec3& _a, const glm::vec3& _b) { return glm::all(glm::epsilonEqual(_a, _b, 1e-4f)); }

TEST_F(EngineTest, ReparentingKeepsTheWorldPoseOrTheLocalOne) {
    auto* parent = engine::SceneObject::Create("Parent");
    parent->GetTransform()->SetPosition({10, 0, 0});
    parent->GetTransform()->SetEulerAngles({0, 90, 0});
    parent->GetTransform()->SetLocalScale({2, 2, 2});
    auto* child = engine::SceneObject::Create("Child");
    child->GetTransform()->SetPosition({0, 0, 5});

    // Keeping the world pose recomputes the local one: the offset (-10, 0, 5), turned back by 90
    // degrees and halved, is (-2.5, 0, -5), and the local scale becomes 0.5.
    child->GetTransform()->SetParent(parent->GetTransform(), true);
    EXPECT_TRUE(Near(child->GetTransform()->GetPosition(), {0, 0, 5}));
    EXPECT_TRUE(Near(child->GetTransform()->GetLossyScale(), {1, 1, 1}));

    child->GetTransform()->SetParent(nullptr, false);
    child->GetTransform()->SetParent(parent->GetTransform(), false);
    // Local (-2.5, 0, -5) before; without keeping, local stays and the world follows.
    const glm::vec3 local = child->GetTransform()->GetLocalPosition();
    EXPECT_TRUE(Near(child->GetTransform()->GetPosition(), parent->GetTransform()->TransformPoint(local)));
    // The child is already below the parent, so this would close a cycle.
    EXPECT_THROW(parent->GetTransform()->SetParent(child->GetTransform()), engine::PreconditionError);
}

TEST_F(EngineTest, EulerAnglesFollowZThenXThenY) {
    auto* object = engine::SceneObject::Create("O");
    object->GetTransform()->SetEulerAngles({30, 45, 60});
    EXPECT_TRUE(Near(object->GetTransform()->GetEulerAngles(), {30, 45, 60}));
    object->GetTransform()->SetEulerAngles({0, 90, 0});
    EXPECT_TRUE(Near(object->GetTransform()->Forward(), {1, 0, 0})) << "+Z forward turns to +X";
    object->GetTransform()->SetEulerAngles({0, -90, 0});
    // Angles are compared as plain numbers, so -90 has to come back as -90 + 360 = 270.
    EXPECT_TRUE(Near(object->GetTransform()->GetEulerAngles(), {0, 270, 0}));
}

} // namespace
