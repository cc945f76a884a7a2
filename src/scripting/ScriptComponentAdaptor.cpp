/*
 * Turns the engine's calls on a component into calls on a managed script object. Handlers name a
 * Slot, and Forward checks that instance and domain are usable, finds the method through Method's
 * cache and invokes it. Handlers that must build managed arguments make the same checks first.
 * Awake also connects touch and drag input, and OnDestroy ends all forwarding by dropping instance
 * and domain.
 */
#include "scripting/ScriptComponentAdaptor.h"

#include <mono/metadata/object.h>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/script/ManagedMethod.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/ScriptError.h"
#include "platform/script/ValueTypes.h"
#include "platform/ui/PointerInput.h"
#include "scripting/ScriptDragEvents.h"
#include "scripting/ScriptEventData.h"

namespace TesselModule::Runtime::Cores::Common {

namespace {

// Name and parameter count as passed to FindMethod; the count has to agree with the number of
// arguments the matching handler gives to Forward.
struct SlotInfo {
    const char* Name;
    int ParameterCount;
};

// Indexed by ScriptComponentAdaptor::Slot.
constexpr SlotInfo kSlots[] = {
    {"Awake", 0},          {"Start", 0},          {"Update", 0},          {"FixedUpdate", 0},
    {"LateUpdate", 0},     {"OnDestroy", 0},      {"OnEnable", 0},        {"OnDisable", 0},
    {"OnApplicationFocus", 1}, {"OnApplicationPause", 1}, {"OnTriggerEnter", 1}, {"OnTriggerStay", 1},
    {"OnTriggerExit", 1},  {"OnCollisionEnter", 1}, {"OnCollisionStay", 1}, {"OnCollisionExit", 1},
    {"OnParticleCollision", 1}, {"OnParticleTrigger", 0},
    {"OnAnimatorIK", 1},
    {"OnMouseDown", 0},    {"OnBeginDrag", 1},    {"OnDrag", 1},          {"OnEndDrag", 1},
};
// Catches a missing or extra row at compile time, but not a wrong order: two swapped rows would
// send calls to the wrong script method.
static_assert(std::size(kSlots) == static_cast<size_t>(ScriptComponentAdaptor::Slot::Count));

// A field name the class lacks is skipped silently. For a value type _value points to the value,
// for a reference type it is the object itself, as mono_field_set_value expects.
void SetField(MonoObject* _object, const char* _field, void* _value) {
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(_object), _field);
    if (field) mono_field_set_value(_object, field, _value);
}

} // namespace

// The handle goes before the domain it belongs to (nobody disposes a shared domain early).
ScriptComponentAdaptor::~ScriptComponentAdaptor() { instance.Reset(); }

// Initialisers run in the order the members are declared: domain first, because the instance is
// created through it, then instance, then instanceType, which is read back from the created
// object. _domain must not be null.
ScriptComponentAdaptor::ScriptComponentAdaptor(std::shared_ptr<script::ScriptDomain> _domain, std::string _typeFullName)
    : domain(std::move(_domain)), instance(domain->NewObjectHandle(_typeFullName, this)),
      instanceType(script::TypeFullName(instance.Get())) {}

// looked is set before the search, so a search that throws is remembered too: its error is logged
// once and the slot stays null. methods alone could not tell a slot not yet searched from one
// whose method is absent.
const script::ManagedMethod* ScriptComponentAdaptor::Method(Slot _slot) {
    const int index = static_cast<int>(_slot);
    if (!looked[index]) {
        looked[index] = true;
        ++lookups;
        try {
            methods[index] = domain->FindMethod(instanceType, kSlots[index].Name, kSlots[index].ParameterCount);
        } catch (const script::ScriptError& _error) {
            engine::Log::Error(_error.what());
        }
    }
    return methods[index];
}

void ScriptComponentAdaptor::Forward(Slot _slot, std::span<void* const> _args) {
    if (!instance || !domain || domain->IsDisposed()) return;
    const script::ManagedMethod* method = Method(_slot);
    if (!method) return;
    try {
        method->InvokeOn(instance.Get(), _args);
    } catch (const std::exception& _error) {
        engine::Log::Error(instanceType + "." + method->Name() + ": " + _error.what());
    }
}

void ScriptComponentAdaptor::ForwardCollider(Slot _slot, physics::Collider& _other) {
    // Method is asked before the wrapper is requested, so a contact the script has no handler for
    // costs no managed object. Forward then reuses the cached answer.
    if (!instance || !domain || domain->IsDisposed() || !Method(_slot)) return;
    void* args[] = {domain->NewObjectHandle("Engine.Collider", &_other)};
    Forward(_slot, args);
}

void ScriptComponentAdaptor::ForwardCollision(Slot _slot, const physics::Collision& _collision) {
    if (!instance || !domain || domain->IsDisposed() || !Method(_slot)) return;
    MonoObject* collision = domain->NewObject("Engine.Collision");
    SetField(collision, "collider", domain->NewObjectHandle("Engine.Collider", _collision.Other));
    SetField(collision, "sceneObject", domain->NewObjectHandle("Engine.SceneObject", _collision.OtherObject));
    // Only the first contact is passed on. Without contacts, point and normal are not written and
    // stay as NewObject left them.
    if (!_collision.Contacts.empty()) {
        script::Vector3 point = script::ToVector3(_collision.Contacts.front().Point);
        script::Vector3 normal = script::ToVector3(_collision.Contacts.front().Normal);
        SetField(collision, "point", &point);
        SetField(collision, "normal", &normal);
    }
    void* args[] = {collision};
    Forward(_slot, args);
}

void ScriptComponentAdaptor::Awake() {
    ConnectPointerEvents();
    Forward(Slot::Awake);
}

void ScriptComponentAdaptor::ConnectPointerEvents() {
    // The flag is set only once these checks pass. It turns a repeated call into a no-op, which
    // would otherwise subscribe to touches twice and add a second drag companion.
    if (pointerEventsConnected || !instance || !domain || domain->IsDisposed()) return;
    pointerEventsConnected = true;
    // Without an OnMouseDown in the script class there is no subscription, so OnTouch and its
    // raycast do not run for this adaptor.
    if (Method(Slot::OnMouseDown))
        ui::PointerInput::Current().TouchChanged.Add(*this, [this](const ui::Touch& _touch) { OnTouch(_touch); });
    // All three looked up (no short cut), so each slot is searched once, here.
    const bool drags = (Method(Slot::OnBeginDrag) != nullptr) | (Method(Slot::OnDrag) != nullptr) |
                       (Method(Slot::OnEndDrag) != nullptr);
    if (!drags) return;
    dragEvents = GetSceneObject()->AddComponent<ScriptDragEvents>(*this);
    dragEvents->SetEnabled(IsEnabled());  // Awake also comes to a disabled component
}

void ScriptComponentAdaptor::OnTouch(const ui::Touch& _touch) {
    // The cheap tests come first: later phases of a touch, and touches while this component is
    // inactive or disabled, end here without a raycast.
    if (_touch.Phase != ui::TouchPhase::Began || !IsActiveAndEnabled()) return;
    const render::Camera* camera = render::Camera::GetMain();
    if (!camera) return;
    const render::Ray ray = camera->ScreenPointToRay(_touch.Position);
    const auto hit = physics::PhysicsWorld::Current().Raycast(ray.Origin, ray.Direction);
    // The comparison is by identity, so a hit reported for a child object does not count as a hit
    // on this one.
    if (hit && hit->SceneObject == GetSceneObject()) OnMouseDown();
}
void ScriptComponentAdaptor::Start() { Forward(Slot::Start); }
void ScriptComponentAdaptor::Update() { Forward(Slot::Update); }
void ScriptComponentAdaptor::FixedUpdate() { Forward(Slot::FixedUpdate); }
void ScriptComponentAdaptor::LateUpdate() { Forward(Slot::LateUpdate); }
// The drag companion follows this component's own enabled flag (the object's active state
// reaches it anyway): the toolkit would otherwise keep sending drags to a component whose
// script no longer hears them, and a press it takes from a button gets no click.
void ScriptComponentAdaptor::OnEnable() {
    if (ScriptDragEvents* drag = dragEvents.Get()) drag->SetEnabled(IsEnabled());
    Forward(Slot::OnEnable);
}
void ScriptComponentAdaptor::OnDisable() {
    // IsEnabled is read instead of passing false: when only the object is deactivated, this
    // component's own flag is still true and the companion keeps its flag as well.
    if (ScriptDragEvents* drag = dragEvents.Get()) drag->SetEnabled(IsEnabled());
    Forward(Slot::OnDisable);
}

// The order matters: the script's OnDestroy still needs instance and domain, and the handle is
// released before this adaptor gives up its share of the domain. Afterwards each forwarder returns
// at its first check.
void ScriptComponentAdaptor::OnDestroy() {
    if (ScriptDragEvents* drag = dragEvents.Get()) engine::Destroy(drag);
    Forward(Slot::OnDestroy);
    instance.Reset();
    domain.reset();
}

void ScriptComponentAdaptor::OnApplicationFocus(bool _hasFocus) {
    // Mono takes a value argument as a pointer to its managed layout, here MonoBoolean. A local is
    // enough because Forward invokes the method before it returns.
    MonoBoolean value = _hasFocus;
    void* args[] = {&value};
    Forward(Slot::OnApplicationFocus, args);
}
void ScriptComponentAdaptor::OnApplicationPause(bool _paused) {
    MonoBoolean value = _paused;
    void* args[] = {&value};
    Forward(Slot::OnApplicationPause, args);
}

void ScriptComponentAdaptor::OnTriggerEnter(physics::Collider& _other) { ForwardCollider(Slot::OnTriggerEnter, _other); }
void ScriptComponentAdaptor::OnTriggerStay(physics::Collider& _other) { ForwardCollider(Slot::OnTriggerStay, _other); }
void ScriptComponentAdaptor::OnTriggerExit(physics::Collider& _other) { ForwardCollider(Slot::OnTriggerExit, _other); }
void ScriptComponentAdaptor::OnCollisionEnter(const physics::Collision& _c) { ForwardCollision(Slot::OnCollisionEnter, _c); }
void ScriptComponentAdaptor::OnCollisionStay(const physics::Collision& _c) { ForwardCollision(Slot::OnCollisionStay, _c); }
void ScriptComponentAdaptor::OnCollisionExit(const physics::Collision& _c) { ForwardCollision(Slot::OnCollisionExit, _c); }

void ScriptComponentAdaptor::OnParticleCollision(engine::SceneObject& _other) {
    if (!instance || !domain || domain->IsDisposed() || !Method(Slot::OnParticleCollision)) return;
    void* args[] = {domain->NewObjectHandle("Engine.SceneObject", &_other)};
    Forward(Slot::OnParticleCollision, args);
}
void ScriptComponentAdaptor::OnParticleTrigger() { Forward(Slot::OnParticleTrigger); }
void ScriptComponentAdaptor::OnAnimatorIK(int _layer) {
    // A managed int is 32 bits wide, so the layer is copied to an int32_t before its address is
    // passed.
    int32_t layer = _layer;
    void* args[] = {&layer};
    Forward(Slot::OnAnimatorIK, args);
}

void ScriptComponentAdaptor::OnMouseDown() { Forward(Slot::OnMouseDown); }

void ScriptComponentAdaptor::ForwardPointer(Slot _slot, const ui::PointerEventData& _event) {
    // The companion delivers all three drag events even when the class defines only OnDrag; the
    // other two end here, before a managed record is built.
    if (!instance || !domain || domain->IsDisposed() || !Method(_slot)) return;
    void* args[] = {ScriptEventData::ToManaged(*domain, _event)};
    Forward(_slot, args);
}
void ScriptComponentAdaptor::OnBeginDrag(const ui::PointerEventData& _e) { ForwardPointer(Slot::OnBeginDrag, _e); }
void ScriptComponentAdaptor::OnDrag(const ui::PointerEventData& _e) { ForwardPointer(Slot::OnDrag, _e); }
void ScriptComponentAdaptor::OnEndDrag(const ui::PointerEventData& _e) { ForwardPointer(Slot::OnEndDrag, _e); }

} // namespace TesselModule::Runtime::Cores::Common
