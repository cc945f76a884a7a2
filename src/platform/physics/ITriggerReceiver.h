#pragma once
// physics::ITriggerReceiver: like ICollisionReceiver, for pairs where either collider is a
// trigger. The argument is the other party's collider, live for the call. Trigger pairs never
// reach ICollisionReceiver.
namespace physics {

class Collider;

class ITriggerReceiver {
public:
    virtual void OnTriggerEnter(Collider& _other) { (void)_other; }
    virtual void OnTriggerStay(Collider& _other) { (void)_other; }
    virtual void OnTriggerExit(Collider& _other) { (void)_other; }

protected:
    ~ITriggerReceiver() = default;
};

} // namespace physics
