/*
 * Keeps one Bullet collision object per registered collider and turns Bullet's contacts into
 * enter, stay and exit calls. Add registers a collider without a shape; SyncBody builds it and
 * copies the pose at the next fixed step or ray cast. FixedStep then runs detection, has
 * FindTouching gather pairs keyed by instance ids, compares them with `touching` and hands the
 * differences to Deliver. Callbacks can reach Remove midway, which edits `bodies` and `touching`,
 * so delivery walks its own list of calls. Raycast refreshes the same poses but leaves `touching`
 * alone.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/detail/Guarded.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ICollisionReceiver.h"
#include "platform/physics/ITriggerReceiver.h"
#include "platform/physics/detail/BulletWorld.h"

namespace physics {

namespace detail {

namespace {
// Relies on Add having stored the Collider as the object's user pointer.
Collider* OwnerOf(const btCollisionObject* _object) { return static_cast<Collider*>(_object->getUserPointer()); }
} // namespace

// Runs before Bullet creates a contact manifold for two overlapping bounds, so colliders of one
// scene object never become a pair. The group and mask test repeats Bullet's default rule, which a
// custom filter replaces.
bool SameObjectFilter::needBroadphaseCollision(btBroadphaseProxy* _a, btBroadphaseProxy* _b) const {
    const bool groups = (_a->m_collisionFilterGroup & _b->m_collisionFilterMask) != 0 &&
                        (_b->m_collisionFilterGroup & _a->m_collisionFilterMask) != 0;
    if (!groups) return false;
    const Collider* a = OwnerOf(static_cast<const btCollisionObject*>(_a->m_clientObject));
    const Collider* b = OwnerOf(static_cast<const btCollisionObject*>(_b->m_clientObject));
    return a->GetSceneObject() != b->GetSceneObject();
}

} // namespace detail

namespace {

btVector3 ToBullet(const glm::vec3& _v) { return {_v.x, _v.y, _v.z}; }
glm::vec3 FromBullet(const btVector3& _v) { return {_v.x(), _v.y(), _v.z()}; }

// Closest hit among colliders whose layer is in the mask, triggers optional.
struct FilteredClosestRay : btCollisionWorld::ClosestRayResultCallback {
    FilteredClosestRay(const btVector3& _from, const btVector3& _to, uint32_t _mask, bool _triggers)
        : ClosestRayResultCallback(_from, _to), mask(_mask), triggers(_triggers) {}
    // Rejects a collider before its shape is tested, so a filtered one can't hide an accepted one
    // behind it.
    bool needsCollision(btBroadphaseProxy* _proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(_proxy->m_clientObject);
        const Collider* collider = static_cast<const Collider*>(object->getUserPointer());
        if (collider->IsTrigger && !triggers) return false;
        const int layer = collider->GetSceneObject()->GetLayer();
        // The range test comes first because shifting by a negative amount or by 32 and more is
        // undefined. With mask 5 (bits 0 and 2), layers 0 and 2 pass and layer 1 doesn't.
        return layer >= 0 && layer < 32 && (mask & (1u << layer)) != 0;
    }
    uint32_t mask;
    bool triggers;
};

} // namespace

PhysicsWorld::PhysicsWorld(engine::Engine& _engine)
    : engine(_engine), bullet(std::make_unique<detail::BulletWorld>()) {
    systemId = engine.AddSystem(engine::FramePhase::Physics, SystemOrder, [this] { FixedStep(); });
}

PhysicsWorld::~PhysicsWorld() {
    // The registered callback captures `this`, so it goes before anything it uses is torn down.
    engine.RemoveSystem(systemId);
    for (auto& [collider, body] : bodies) {
        // `bodies` is destroyed before `bullet`, being declared later, so the objects leave the
        // Bullet world while both still exist.
        if (body->InWorld) bullet->World.removeCollisionObject(&body->Object);
        // Makes a later OnDisable skip its Remove call on a world that is gone.
        collider->world = nullptr;
    }
}

PhysicsWorld& PhysicsWorld::Current() { return engine::Engine::Current().GetSubsystem<PhysicsWorld>(); }

// A second Add of the same collider changes nothing. The new body stays out of the Bullet world
// until SyncBody has a shape for it.
void PhysicsWorld::Add(Collider& _collider) {
    if (bodies.count(&_collider)) return;
    auto body = std::make_unique<detail::Body>();
    body->Owner = &_collider;
    body->Object.setUserPointer(&_collider);
    bodies.emplace(&_collider, std::move(body));
    _collider.world = this;
}

void PhysicsWorld::Remove(Collider& _collider) {
    // Clearing this makes IsInWorld false at once, which also stops calls still waiting in the
    // current delivery.
    _collider.world = nullptr;
    auto it = bodies.find(&_collider);
    if (it == bodies.end()) return;
    // Bullet holds a raw pointer to the object inside the body, so it is taken out before the
    // erase frees it.
    if (it->second->InWorld) bullet->World.removeCollisionObject(&it->second->Object);
    bodies.erase(it);
    const int32_t id = _collider.GetInstanceID();
    // Forgetting the pairs on either side of the key is what makes them end without an Exit at the
    // next step.
    std::erase_if(touching, [id](const auto& _entry) { return _entry.first.first == id || _entry.first.second == id; });
}

void PhysicsWorld::SyncBody(detail::Body& _body) {
    const Collider& collider = *_body.Owner;
    const engine::Transform& transform = *collider.GetTransform();
    const glm::vec3 scale = glm::abs(transform.GetLossyScale());
    std::vector<float> key = collider.ShapeKey();
    // Scale is part of the key, so resizing the object rebuilds the shape. A unit box at scale 2
    // has the key {1, 1, 1, 2, 2, 2}.
    key.insert(key.end(), {scale.x, scale.y, scale.z});
    if (!_body.Built || key != _body.Key) {
        // A new shape may have another type than the cached collision algorithms expect, so the
        // object leaves the world and comes back with it.
        if (_body.InWorld) bullet->World.removeCollisionObject(&_body.Object);
        _body.InWorld = false;
        // This frees the old shape, which is why the object has left the Bullet world by now.
        // `touching` isn't changed, so a pair that still touches after a rebuild gets Stay, not
        // Exit and Enter.
        _body.Shape = collider.BuildShape(scale);
        _body.Key = std::move(key);
        // Set even when BuildShape returned null, so an empty mesh isn't tried again until its key
        // changes.
        _body.Built = true;
        if (_body.Shape) {
            _body.Object.setCollisionShape(_body.Shape->Shape.get());
            bullet->World.addCollisionObject(&_body.Object);
            _body.InWorld = true;
        }
    }
    if (!_body.InWorld) return;
    // LocalCenter goes through the full transform, so the object's scale and rotation move the
    // offset too.
    const glm::vec3 origin = transform.TransformPoint(collider.LocalCenter());
    const glm::quat rotation = transform.GetRotation();
    btTransform pose;
    pose.setOrigin(ToBullet(origin));
    pose.setRotation(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w));
    _body.Object.setWorldTransform(pose);
}

void PhysicsWorld::SyncPoses() {
    for (auto& [collider, body] : bodies) SyncBody(*body);
}

std::map<PhysicsWorld::PairKey, PhysicsWorld::Pair> PhysicsWorld::FindTouching() {
    std::map<PairKey, Pair> found;
    btDispatcher& dispatcher = bullet->Dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        Collider* first = static_cast<Collider*>(manifold->getBody0()->getUserPointer());
        Collider* second = static_cast<Collider*>(manifold->getBody1()->getUserPointer());
        // Bullet's normal points from body1 towards body0; stored from B towards A.
        const bool swapped = first->GetInstanceID() > second->GetInstanceID();
        std::vector<ContactPoint> contacts;
        for (int c = 0; c < manifold->getNumContacts(); ++c) {
            const btManifoldPoint& point = manifold->getContactPoint(c);
            // Bullet keeps points that are close but still apart, and manifolds with no points at
            // all. Just those at distance 0 or less count as touching.
            if (point.getDistance() > 0.f) continue;
            // With ids 7 for body0 and 3 for body1 the pair is swapped: A is body1, and Bullet's
            // normal towards body0 points from A to B, so it is negated.
            const glm::vec3 normal = FromBullet(point.m_normalWorldOnB);
            contacts.push_back({(FromBullet(point.getPositionWorldOnA()) + FromBullet(point.getPositionWorldOnB())) * 0.5f,
                                swapped ? -normal : normal, point.getDistance()});
        }
        if (contacts.empty()) continue;
        Collider* a = swapped ? second : first;
        Collider* b = swapped ? first : second;
        // Several manifolds for the same two colliders land in one entry, and their contacts are
        // appended.
        Pair& pair = found[{a->GetInstanceID(), b->GetInstanceID()}];
        pair.A = a;
        pair.B = b;
        pair.Trigger = a->IsTrigger || b->IsTrigger;
        pair.Contacts.insert(pair.Contacts.end(), contacts.begin(), contacts.end());
    }
    return found;
}

void PhysicsWorld::FixedStep() {
    SyncPoses();
    bullet->World.performDiscreteCollisionDetection();
    std::map<PairKey, Pair> now = FindTouching();

    // The snapshot to deliver; `touching` becomes the new state first, so colliders removed
    // during callbacks drop out of it and the next step diffs against the right set.
    std::vector<std::pair<Pair, Phase>> calls;
    // With (1,2) and (2,3) touching before and (2,3) and (3,4) now, the list is Exit (1,2), Enter
    // (3,4), Stay (2,3). An Exit carries the contacts and trigger flag of the last step that
    // touched. Moving the pair out leaves its key in the map, so the lookups below still work.
    for (auto& [key, pair] : touching)
        if (!now.count(key)) calls.emplace_back(std::move(pair), Phase::Exit);
    // Enter and Stay pairs are copied, since `now` is about to become `touching`.
    for (auto& [key, pair] : now)
        if (!touching.count(key)) calls.emplace_back(pair, Phase::Enter);
    for (auto& [key, pair] : now)
        if (touching.count(key)) calls.emplace_back(pair, Phase::Stay);
    touching = std::move(now);

    for (const auto& [pair, phase] : calls) Deliver(pair, phase);
}

namespace {
// Receiver methods by phase (Enter, Stay, Exit), with the names failures are logged under.
template <class I, class Arg>
struct ReceiverCall {
    const char* Name;
    void (I::*Member)(Arg);
};
// Indexed by the numeric value of Phase, so the rows must keep the order Enter, Stay, Exit, here
// and in the table below.
constexpr ReceiverCall<ITriggerReceiver, Collider&> TriggerCalls[] = {
    {"OnTriggerEnter", &ITriggerReceiver::OnTriggerEnter},
    {"OnTriggerStay", &ITriggerReceiver::OnTriggerStay},
    {"OnTriggerExit", &ITriggerReceiver::OnTriggerExit},
};
constexpr ReceiverCall<ICollisionReceiver, const Collision&> CollisionCalls[] = {
    {"OnCollisionEnter", &ICollisionReceiver::OnCollisionEnter},
    {"OnCollisionStay", &ICollisionReceiver::OnCollisionStay},
    {"OnCollisionExit", &ICollisionReceiver::OnCollisionExit},
};
} // namespace

void PhysicsWorld::Deliver(const Pair& _pair, Phase _phase) {
    if (!_pair.A || !_pair.B) return;
    DeliverTo(*_pair.A, *_pair.B, _pair, _phase);
    // Checked again because the callbacks on A's object may have destroyed either collider.
    if (!_pair.A || !_pair.B) return;
    DeliverTo(*_pair.B, *_pair.A, _pair, _phase);
}

void PhysicsWorld::DeliverTo(Collider& _self, Collider& _other, const Pair& _pair, Phase _phase) {
    engine::Ref<Collider> self(_self), other(_other);
    // A collider can still exist yet have left the world, for example when disabled, so both
    // conditions are tested.
    const auto live = [&] { return self && other && self->IsInWorld() && other->IsInWorld(); };
    if (!live()) return;

    // Collected before the first call, so components that callbacks add or destroy don't disturb
    // the loop. Added ones wait for a later delivery, and destroyed ones leave an empty Ref.
    std::vector<engine::Ref<engine::Behaviour>> receivers;
    for (engine::Behaviour* behaviour : _self.GetSceneObject()->GetComponents<engine::Behaviour>())
        if (_pair.Trigger ? dynamic_cast<ITriggerReceiver*>(behaviour) != nullptr
                          : dynamic_cast<ICollisionReceiver*>(behaviour) != nullptr)
            receivers.emplace_back(behaviour);
    if (receivers.empty()) return;

    Collision collision;
    if (!_pair.Trigger) {
        collision.Self = &_self;
        collision.Other = &_other;
        collision.OtherObject = _other.GetSceneObject();
        collision.Contacts = _pair.Contacts;
        // Stored normals point from B to A. When B is the receiver they are turned round, so they
        // point towards it.
        if (&_self == _pair.B.Get())
            for (ContactPoint& contact : collision.Contacts) contact.Normal = -contact.Normal;
    }
    for (const engine::Ref<engine::Behaviour>& receiver : receivers) {
        // Losing either collider ends the remaining calls for this side, while a receiver that is
        // gone or disabled is skipped alone.
        if (!live()) return;
        if (!receiver || !receiver->IsActiveAndEnabled()) continue;
        engine::Behaviour& behaviour = *receiver;
        const auto phase = static_cast<size_t>(_phase);
        if (_pair.Trigger) {
            auto* target = dynamic_cast<ITriggerReceiver*>(&behaviour);
            const ReceiverCall<ITriggerReceiver, Collider&>& call = TriggerCalls[phase];
            engine::detail::Guarded(behaviour, call.Name, [&] { (target->*call.Member)(*other); });
        } else {
            auto* target = dynamic_cast<ICollisionReceiver*>(&behaviour);
            const ReceiverCall<ICollisionReceiver, const Collision&>& call = CollisionCalls[phase];
            engine::detail::Guarded(behaviour, call.Name, [&] { (target->*call.Member)(collision); });
        }
    }
}

std::optional<RaycastHit> PhysicsWorld::Raycast(const glm::vec3& _origin, const glm::vec3& _direction,
                                                float _maxDistance, uint32_t _layerMask, bool _hitTriggers) {
    const float length = glm::length(_direction);
    // Written as a negated comparison so that NaN is rejected along with zero. The second test
    // catches infinite components and lengths that overflow.
    if (!(length > 0.f) || !std::isfinite(length))
        throw engine::PreconditionError("PhysicsWorld::Raycast: the direction must be a non-zero finite vector");
    // Zero, negative and NaN distances all end here as a miss.
    if (!(_maxDistance > 0.f)) return std::nullopt;
    const float distance = std::min(_maxDistance, MaxRayDistance);
    SyncPoses();
    // Ray tests pick candidates by their stored bounds, which still describe the old poses until
    // this call. The fixed step needs no such line, as Bullet's detection refreshes them itself.
    bullet->World.updateAabbs();

    const glm::vec3 direction = _direction / length;
    const btVector3 from = ToBullet(_origin), to = ToBullet(_origin + direction * distance);
    FilteredClosestRay result(from, to, _layerMask, _hitTriggers);
    bullet->World.rayTest(from, to, result);
    if (!result.hasHit()) return std::nullopt;

    RaycastHit hit;
    hit.Point = FromBullet(result.m_hitPointWorld);
    hit.Normal = glm::normalize(FromBullet(result.m_hitNormalWorld));
    // The fraction runs from 0 to 1 along the capped ray, so 0.25 of a 40 unit ray is a distance
    // of 10.
    hit.Distance = result.m_closestHitFraction * distance;
    hit.Collider = static_cast<Collider*>(result.m_collisionObject->getUserPointer());
    hit.SceneObject = hit.Collider->GetSceneObject();
    return hit;
}

} // namespace physics
