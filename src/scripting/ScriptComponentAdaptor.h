#pragma once
// ScriptComponentAdaptor: the engine-side component of a script class instance (a script
// class added with SceneObject.AddComponent<T>()). Forwards the engine's lifecycle, contact, particle and
// pointer calls to the instance's methods of the same names. Each method is looked up once per
// adaptor on first need; a miss is remembered too, so an absent method costs one branch.
// Pointer events: OnMouseDown for touches that hit the object's collider, and the interface
// drags through a ScriptDragEvents companion, both set up at Awake only for the methods the
// class defines. The companion is enabled while the adaptor is and goes with it.
// The adaptor creates its instance when it is constructed, before the engine attaches it,
// so every lifecycle call the engine makes (Awake and OnEnable at AddComponent on an active
// object, or at the first activation of an inactive one) reaches the script exactly once.
// Nothing is forwarded once the instance is gone. The adaptor shares ownership of its
// script domain, so it keeps running after its host is disposed, until its object goes.
// Script exceptions are logged as errors (they must not unwind through the engine).
// Main thread only.
#include <array>
#include <memory>
#include <span>
#include <string>

#include "platform/anim/IAnimatorIKReceiver.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Ref.h"
#include "platform/physics/ICollisionReceiver.h"
#include "platform/physics/ITriggerReceiver.h"
#include "platform/render/IParticleReceiver.h"
#include "platform/script/GcHandle.h"
#include "platform/ui/PointerEvents.h"

namespace script {
class ManagedMethod;
class ScriptDomain;
}

namespace ui {
struct Touch;
}

namespace TesselModule::Runtime::Cores::Common {

class ScriptDragEvents;

class ScriptComponentAdaptor : public engine::Behaviour, public physics::ICollisionReceiver, public physics::ITriggerReceiver,
                               public render::IParticleReceiver,
                               public anim::IAnimatorIKReceiver {
public:
    // Creates the instance of the script class _typeFullName (constructor not run), whose
    // handle carries this adaptor's id. PreconditionError when the type is no Engine.Object.
    ScriptComponentAdaptor(std::shared_ptr<script::ScriptDomain> _domain, std::string _typeFullName);
    ~ScriptComponentAdaptor() override;

    script::ManagedObject* Instance() const { return instance.Get(); }
    const std::string& InstanceTypeName() const { return instanceType; }
    const script::ScriptDomain* Domain() const { return domain.get(); }

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationFocus(bool _hasFocus) override;
    void OnApplicationPause(bool _paused) override;
    void OnTriggerEnter(physics::Collider& _other) override;
    void OnTriggerStay(physics::Collider& _other) override;
    void OnTriggerExit(physics::Collider& _other) override;
    void OnCollisionEnter(const physics::Collision& _collision) override;
    void OnCollisionStay(const physics::Collision& _collision) override;
    void OnCollisionExit(const physics::Collision& _collision) override;
    void OnParticleCollision(engine::SceneObject& _other) override;
    void OnParticleTrigger() override;
    void OnAnimatorIK(int _layer) override;
    // A touch whose ray from the main camera first hits a collider of this object.
    void OnMouseDown();
    // Drags on an interface element of this object (through ScriptDragEvents).
    void OnBeginDrag(const ui::PointerEventData& _event);
    void OnDrag(const ui::PointerEventData& _event);
    void OnEndDrag(const ui::PointerEventData& _event);

    enum class Slot : int {
        Awake, Start, Update, FixedUpdate, LateUpdate, OnDestroy, OnEnable, OnDisable,
        OnApplicationFocus, OnApplicationPause, OnTriggerEnter, OnTriggerStay, OnTriggerExit,
        OnCollisionEnter, OnCollisionStay, OnCollisionExit, OnParticleCollision, OnParticleTrigger, OnAnimatorIK,
        OnMouseDown, OnBeginDrag, OnDrag, OnEndDrag, Count
    };
    // How many method lookups this adaptor has made (tests: at most one per slot).
    int LookupCount() const { return lookups; }

private:
    const script::ManagedMethod* Method(Slot _slot);
    void Forward(Slot _slot, std::span<void* const> _args = {});
    void ForwardCollider(Slot _slot, physics::Collider& _other);
    void ForwardCollision(Slot _slot, const physics::Collision& _collision);
    void ForwardPointer(Slot _slot, const ui::PointerEventData& _event);
    // Subscribes to touches and adds the drag handler, for the methods the class defines.
    void ConnectPointerEvents();
    void OnTouch(const ui::Touch& _touch);

    // The domain outlives the instance handle: members are destroyed in reverse order.
    std::shared_ptr<script::ScriptDomain> domain;
    script::GcHandle instance;
    std::string instanceType;
    std::array<const script::ManagedMethod*, static_cast<int>(Slot::Count)> methods{};
    std::array<bool, static_cast<int>(Slot::Count)> looked{};
    int lookups = 0;
    bool pointerEventsConnected = false;
    engine::Ref<ScriptDragEvents> dragEvents;  // the drag companion, when the class has drag methods
};

} // namespace TesselModule::Runtime::Cores::Common
