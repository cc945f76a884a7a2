#pragma once
// physics::ICollisionReceiver: a behaviour derives it to hear about solid contacts of the
// colliders on its own scene object. Called once per fixed step, after FixedUpdate, only
// while the behaviour is active and enabled. Enter on the first step two colliders touch,
// Stay on every further step they still touch, Exit on the first step they no longer do.
// A collider that is disabled, deactivated or destroyed leaves its pairs without Exit.
namespace physics {

struct Collision;

class ICollisionReceiver {
public:
    virtual void OnCollisionEnter(const Collision& _collision) { (void)_collision; }
    virtual void OnCollisionStay(const Collision& _collision) { (void)_collision; }
    virtual void OnCollisionExit(const Collision& _collision) { (void)_collision; }

protected:
    ~ICollisionReceiver() = default;
};

} // namespace physics
