#pragma once
// engine::Behaviour: a component with a lifecycle the engine calls on the main thread.
//
// Lifecycle (the order every behaviour relies on; see Engine.h for the frame order):
//  - Awake: once, when the behaviour first exists on an object that is active in the
//    hierarchy (at AddComponent, or at the first activation of an inactive object), whether
//    or not the behaviour is enabled. Template instantiation awakens a whole hierarchy after
//    every field and reference is set.
//  - OnEnable: after Awake, and each time it becomes active-and-enabled again.
//  - Start: once, in the frame phase "pending Start calls" of the next frame it is
//    active-and-enabled in, before its first Update.
//  - Update / LateUpdate / FixedUpdate: while active-and-enabled and started.
//  - OnDisable: when it stops being active-and-enabled (disabled, object or an ancestor
//    deactivated, or destroyed while enabled). Its routines stop.
//  - OnDestroy: when it or its object is destroyed, if it was awoken.
//  - OnApplicationFocus / OnApplicationPause: to active-and-enabled behaviours.
// A callback that throws is logged ("Unhandled exception in <Type>.<callback>: <what>") and
// the frame goes on; so are delayed calls, frame systems and contact callbacks (Engine.h).
//
// Destruction (Destroy at the end of the frame, DestroyImmediate at once) settles the set of
// objects it takes when it begins: the object and its hierarchy as it is then. OnDisable runs
// for all of them, then OnDestroy, parent before children. While that runs:
//  - they cannot be reparented, and nothing can be created or parented under them, nor
//    components added to them: each is refused with a PreconditionError;
//  - re-enabling or re-activating them calls nothing (no Awake, OnEnable or Start);
//  - destroying one of them again, or one of their components, is allowed; destroying an
//    ancestor destroys it along with this hierarchy; other objects may be created and
//    destroyed freely.
// Memory of a destroyed object lives until the end of the frame. Outside a frame it lives at
// least until the engine callback that destroyed it has returned (it is freed by the next
// DestroyImmediate made outside every callback, or at the end of the next frame), so a
// callback may destroy its own object and go on to return.
// A behaviour that does not override Update/LateUpdate/FixedUpdate costs nothing per frame:
// the default implementations take it off their list on the first call (so overrides must
// not call the base versions).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace engine {

class Behaviour : public Component {
public:
    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool _enabled);
    bool IsActiveAndEnabled() const;
    bool IsBehaviour() const final { return true; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void LateUpdate();
    virtual void FixedUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool _hasFocus) { (void)_hasFocus; }
    virtual void OnApplicationPause(bool _paused) { (void)_paused; }

    // Frame-stepped routines run on this behaviour; they stop when it is disabled or destroyed.
    RoutineHandle StartRoutine(Routine _routine);
    void StopRoutine(const RoutineHandle& _handle);
    void StopAllRoutines();

    // Named delayed calls on the engine clock (scaled time). A repeating call with a zero
    // delay first runs in the current frame's timer phase. Scheduling a name again adds a
    // second call; CancelInvoke cancels every call of that name. Calls stop when the
    // behaviour is destroyed.
    void Invoke(std::string_view _method, double _delay);  // a method registered by name
    void InvokeRepeating(std::string_view _method, double _delay, double _interval);
    void Invoke(std::string_view _name, double _delay, std::function<void()> _call);
    void InvokeRepeating(std::string_view _name, double _delay, double _interval, std::function<void()> _call);
    void CancelInvoke(std::string_view _name);
    void CancelInvoke();
    bool IsInvoking(std::string_view _name) const;

protected:
    Behaviour() = default;

private:
    friend class Scene;
    friend class Engine;
    friend class detail::BehaviourList;
    std::function<void()> ResolveMethod(std::string_view _method);

    bool enabled = true;
    bool awoken = false;
    bool enabledCalled = false;  // OnEnable ran and OnDisable has not yet
    bool started = false;
    bool startQueued = false;
    // Slots in the engine's per-phase lists (-1 when absent); the lists own no behaviour.
    int32_t slots[3] = {-1, -1, -1};
    uint8_t hookMask = 0x7;  // which of Update/LateUpdate/FixedUpdate are overridden
};

} // namespace engine
