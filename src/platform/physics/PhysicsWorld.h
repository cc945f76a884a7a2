#pragma once
// physics::PhysicsWorld: the engine subsystem holding every active-and-enabled collider in a
// Bullet collision world. Created on first use (the first collider enabled, or Current()),
// destroyed with the engine after the scene. Main thread only.
//
// Each fixed step (a FramePhase::Physics system, after that step's FixedUpdate) it takes every
// collider's pose from its transform, finds the touching pairs (a contact at distance <= 0)
// and diffs them with the previous step. For each pair it calls, on the behaviours of BOTH
// objects (ICollisionReceiver / ITriggerReceiver, active-and-enabled only): Exit for pairs
// that stopped touching, then Enter for new ones, then Stay for continuing ones; pairs in
// ascending instance-id order. A pair with a trigger on either side is a trigger pair.
// Delivery works from a snapshot: a callback may destroy objects or disable colliders; a
// collider that left the world (disabled, deactivated, destroyed) gets no further calls and
// its pairs end without Exit. Colliders added during delivery take part from the next step.
// A receiver that throws is logged ("Unhandled exception in <Type>.OnCollisionEnter: <what>",
// and so on for each method) and delivery goes on.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/physics/Collision.h"

namespace engine {
class SceneObject;
}

namespace physics {

class Collider;
namespace detail {
struct BulletWorld;
struct Body;
} // namespace detail

struct RaycastHit {
    glm::vec3 Point{0.f};
    glm::vec3 Normal{0.f};  // unit surface normal at Point
    float Distance = 0.f;   // from the ray origin
    physics::Collider* Collider = nullptr;
    engine::SceneObject* SceneObject = nullptr;
};

class PhysicsWorld final : public engine::EngineSubsystem {
public:
    static constexpr int SystemOrder = 0;  // within FramePhase::Physics
    static constexpr uint32_t AllLayers = 0xFFFFFFFFu;
    // Ray casts are capped at this length (metres), so an infinite distance is usable.
    static constexpr float MaxRayDistance = 100000.f;

    explicit PhysicsWorld(engine::Engine& _engine);
    ~PhysicsWorld() override;

    // The world of the current engine (created if needed); precondition: an engine runs.
    static PhysicsWorld& Current();

    // The nearest collider the ray meets within _maxDistance whose object's layer is in
    // _layerMask (bit 1 << layer); triggers count when _hitTriggers. Colliders are posed from
    // their transforms first, so a ray sees objects moved since the last fixed step. A ray
    // starting inside a convex shape does not hit that shape.
    // Precondition: _direction is not zero.
    std::optional<RaycastHit> Raycast(const glm::vec3& _origin, const glm::vec3& _direction,
                                      float _maxDistance = std::numeric_limits<float>::infinity(),
                                      uint32_t _layerMask = AllLayers, bool _hitTriggers = true);

    size_t ColliderCount() const { return bodies.size(); }

private:
    friend class Collider;
    struct Pair {
        engine::Ref<physics::Collider> A, B;  // A has the lower instance id
        bool Trigger = false;
        std::vector<ContactPoint> Contacts;   // normals from B towards A
    };
    using PairKey = std::pair<int32_t, int32_t>;
    enum class Phase { Enter, Stay, Exit };

    void Add(physics::Collider& _collider);
    void Remove(physics::Collider& _collider);
    void FixedStep();
    void SyncPoses();
    void SyncBody(detail::Body& _body);
    std::map<PairKey, Pair> FindTouching();
    void Deliver(const Pair& _pair, Phase _phase);
    void DeliverTo(physics::Collider& _self, physics::Collider& _other, const Pair& _pair, Phase _phase);

    engine::Engine& engine;
    engine::Engine::SystemId systemId;
    std::unique_ptr<detail::BulletWorld> bullet;
    std::map<physics::Collider*, std::unique_ptr<detail::Body>> bodies;
    std::map<PairKey, Pair> touching;
};

} // namespace physics
