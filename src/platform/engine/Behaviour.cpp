/*
 * Forwards a behaviour's requests to the scene or the current engine: enabling goes to the scene,
 * unused frame hooks leave the phase lists, routines go to their runner and delayed calls to the
 * timers. A delayed call given by method name is first resolved to a function through the
 * component registry, then takes the same path as one given as a function. Timers are scheduled
 * with the behaviour and the name, the pair that CancelInvoke and IsInvoking pass back.
 */
#include "platform/engine/Behaviour.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/detail/BehaviourList.h"
#include "platform/engine/detail/RoutineRunner.h"

namespace engine {

// Without an object there is no scene to go through, so only the flag changes.
void Behaviour::SetEnabled(bool _enabled) {
    if (SceneObject* object = GetSceneObject()) object->GetScene().SetEnabled(*this, _enabled);
    else enabled = _enabled;
}

// The enabled flag can be true while the object is inactive, so enabledCalled gives the answer.
bool Behaviour::IsActiveAndEnabled() const { return enabledCalled; }

// Not overridden: leave the phase list for good, so idle behaviours cost nothing per frame.
void Behaviour::Update() {
    // Clears bit 0 only: 0x7 becomes 0x6, which leaves the bits of LateUpdate (2) and FixedUpdate
    // (4) as they were.
    hookMask &= static_cast<uint8_t>(~1u);
    Engine::Current().UpdateList().Remove(*this);
}
void Behaviour::LateUpdate() {
    hookMask &= static_cast<uint8_t>(~2u);
    Engine::Current().LateUpdateList().Remove(*this);
}
void Behaviour::FixedUpdate() {
    hookMask &= static_cast<uint8_t>(~4u);
    Engine::Current().FixedUpdateList().Remove(*this);
}

RoutineHandle Behaviour::StartRoutine(Routine _routine) {
    RequireMainThread("engine::Behaviour::StartRoutine");
    if (!IsActiveAndEnabled())
        throw PreconditionError("StartRoutine on " + TypeNameOf(*this) + " of '" +
                                (GetSceneObject() ? GetSceneObject()->GetName() : std::string("?")) +
                                "': a routine needs an active and enabled host");
    return Engine::Current().Routines().Start(*this, std::move(_routine));
}

// Only the handle's id is passed on, so it does not matter which behaviour this is called on.
void Behaviour::StopRoutine(const RoutineHandle& _handle) { Engine::Current().Routines().Stop(_handle.Id()); }
void Behaviour::StopAllRoutines() { Engine::Current().Routines().StopAll(*this); }

std::function<void()> Behaviour::ResolveMethod(std::string_view _method) {
    // typeid of the dereferenced object gives the most derived type, so methods are looked up on
    // the concrete class.
    const ComponentType* type = ComponentRegistry::Instance().Find(typeid(*this));
    const MethodInfo* method = type ? type->FindMethod(_method) : nullptr;
    if (!method)
        throw PreconditionError("Invoke: " + TypeNameOf(*this) + " has no method '" + std::string(_method) +
                                "' registered by name");
    // The closure holds a Ref and tests it at call time, so a call whose behaviour is gone does
    // nothing.
    Ref<Behaviour> self(this);
    auto call = method->Call;
    return [self, call] {
        if (Behaviour* b = self.Get()) call(*b);
    };
}

// ResolveMethod throws for an unregistered name before anything is scheduled.
void Behaviour::Invoke(std::string_view _method, double _delay) { Invoke(_method, _delay, ResolveMethod(_method)); }

void Behaviour::InvokeRepeating(std::string_view _method, double _delay, double _interval) {
    InvokeRepeating(_method, _delay, _interval, ResolveMethod(_method));
}

void Behaviour::Invoke(std::string_view _name, double _delay, std::function<void()> _call) {
    RequireMainThread("engine::Behaviour::Invoke");
    Engine& engine = Engine::Current();
    // An interval of 0.0 is the one-shot form; InvokeRepeating's check for a positive interval
    // keeps the two apart.
    engine.GetTimers().Schedule(engine.GetClock().Time(), _delay, 0.0, std::move(_call), this, std::string(_name));
}

void Behaviour::InvokeRepeating(std::string_view _name, double _delay, double _interval, std::function<void()> _call) {
    RequireMainThread("engine::Behaviour::InvokeRepeating");
    if (_interval <= 0.0)
        throw PreconditionError("InvokeRepeating '" + std::string(_name) + "': the interval must be positive");
    Engine& engine = Engine::Current();
    engine.GetTimers().Schedule(engine.GetClock().Time(), _delay, _interval, std::move(_call), this, std::string(_name));
}

void Behaviour::CancelInvoke(std::string_view _name) { Engine::Current().GetTimers().Cancel(this, _name); }
void Behaviour::CancelInvoke() { Engine::Current().GetTimers().CancelAll(this); }
bool Behaviour::IsInvoking(std::string_view _name) const { return Engine::Current().GetTimers().IsScheduled(this, _name); }

} // namespace engine
