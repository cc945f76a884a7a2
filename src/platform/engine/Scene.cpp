/*
 * Owns the scene objects and takes their behaviours through Awake, OnEnable, Start, OnDisable and
 * OnDestroy. Activation runs through Awaken and EnterActive; a behaviour not yet started is queued
 * for RunPendingStarts, which then adds it to the engine's update lists, and LeaveActive takes it
 * out again. Deferred destruction waits in pendingDestroys until FlushDestroys. Destroyed memory
 * is parked in the graveyard, so code still running inside a destroyed object keeps valid storage.
 * Callbacks may re-enter the scene, so flags are set before them and state is checked again after
 * them.
 */
#include "platform/engine/Scene.h"

#include <algorithm>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/detail/BehaviourList.h"
#include "platform/engine/detail/Guarded.h"
#include "platform/engine/detail/RoutineRunner.h"

namespace engine {
namespace {

using detail::Guarded;

// Returns a copy, so callbacks may add or remove components while a caller loops over it. A
// behaviour in the list can be destroyed meanwhile, which is why callers test IsDestroyed.
std::vector<Behaviour*> BehavioursOf(const SceneObject& _object) {
    std::vector<Behaviour*> list;
    for (const auto& c : _object.Components())
        if (c->IsBehaviour()) list.push_back(static_cast<Behaviour*>(c.get()));
    return list;
}

} // namespace

Scene::Scene(Engine& _engine) : engine(_engine) {}

// Destroying the remaining objects calls into the engine's update lists, routines and timers, so
// those must still exist at this point.
Scene::~Scene() { DestroyAll(); }

SceneObject* Scene::CreateObject(std::string _name, Transform* _parent, TransformKind _kind) {
    RequireMainThread("engine::SceneObject::Create");
    if (_parent && (_parent->IsDestroyed() || _parent->GetSceneObject()->destroying))
        throw PreconditionError("SceneObject::Create '" + _name + "' under '" + _parent->GetSceneObject()->GetName() +
                                "', which is being destroyed");
    auto object = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(_name)));
    SceneObject* raw = object.get();
    std::unique_ptr<Transform> transform;
    if (_kind == TransformKind::Rect) transform = std::make_unique<RectTransform>();
    else transform = std::make_unique<Transform>();
    transform->owner = raw;
    raw->transform = transform.get();
    raw->components.push_back(std::move(transform));
    // Holds the object's own position in objects, which lets DestroyObject remove it without a
    // search; whoever moves an entry must update it.
    raw->sceneIndex = objects.size();
    objects.push_back(std::move(object));
    if (_parent) {
        _parent->children.push_back(raw->transform);
        raw->transform->parent = _parent;
        // No callbacks are due here, since the new object has only its transform and no behaviour
        // yet.
        raw->activeInHierarchy = _parent->GetSceneObject()->IsActiveInHierarchy();
    } else {
        roots.push_back(raw);
    }
    // Done after linking, because the anchors are read against the parent's rectangle. With a 200
    // by 100 parent of pivot 0 and the default anchors of 0.5, the local position becomes (100,
    // 50).
    if (auto* rect = dynamic_cast<RectTransform*>(raw->transform)) rect->SetAnchoredPosition({0.f, 0.f});
    return raw;
}

void Scene::Attach(SceneObject& _object, std::unique_ptr<Component> _component) {
    RequireMainThread("engine::SceneObject::AddComponent");
    if (_object.IsDestroyed() || _object.destroying)
        throw PreconditionError("AddComponent on '" + _object.GetName() + "', which is being destroyed");
    Component* component = _component.get();
    component->owner = &_object;
    _object.components.push_back(std::move(_component));
    // The component is attached all the same; its Awake and OnEnable are left to a later Activate
    // or change of the active state.
    if (!component->IsBehaviour() || activationSuspended > 0 || !_object.activeInHierarchy) return;
    Behaviour& behaviour = static_cast<Behaviour&>(*component);
    Awaken(_object);  // only this new one is not yet awoken, unless activation was suspended
    // Tested after Awake, which may have disabled or destroyed the behaviour or deactivated its
    // object.
    if (behaviour.enabled && _object.activeInHierarchy && !behaviour.IsDestroyed()) EnterActive(behaviour);
}

// Awakens behaviours whether or not they are enabled; SetEnabled relies on that and only enters
// those already awoken. If an Awake deactivates the object, the remaining ones are skipped and get
// their turn at the next activation.
void Scene::Awaken(SceneObject& _object) {
    if (_object.destroying) return;  // a callback of its destruction re-activated it
    for (Behaviour* b : BehavioursOf(_object)) {
        if (b->awoken || b->IsDestroyed() || !_object.activeInHierarchy) continue;
        // Set before the call, so an Awake that leads back here does not run twice.
        b->awoken = true;
        Guarded(*b, "Awake", [&] { b->Awake(); });
    }
}

// Counterpart of LeaveActive; enabledCalled makes sure OnEnable and OnDisable alternate. It is set
// before OnEnable, so a behaviour that disables itself in there gets its OnDisable.
void Scene::EnterActive(Behaviour& _behaviour) {
    if (_behaviour.enabledCalled || _behaviour.owner->destroying) return;
    _behaviour.enabledCalled = true;
    if (_behaviour.started) {
        // The mask has one bit per hook: 1 for Update, 2 for LateUpdate, 4 for FixedUpdate. A mask
        // of 5 joins the first and the last list.
        if (_behaviour.hookMask & 1) engine.UpdateList().Add(_behaviour);
        if (_behaviour.hookMask & 2) engine.LateUpdateList().Add(_behaviour);
        if (_behaviour.hookMask & 4) engine.FixedUpdateList().Add(_behaviour);
    } else if (!_behaviour.startQueued) {
        // Keeps a single queue entry when the behaviour is disabled and enabled again before its
        // Start has run.
        _behaviour.startQueued = true;
        pendingStarts.emplace_back(&_behaviour);
    }
    Guarded(_behaviour, "OnEnable", [&] { _behaviour.OnEnable(); });
}

// Leaves a queued Start in place; RunPendingStarts drops it if the behaviour is still disabled by
// then.
void Scene::LeaveActive(Behaviour& _behaviour) {
    if (!_behaviour.enabledCalled) return;
    _behaviour.enabledCalled = false;
    engine.UpdateList().Remove(_behaviour);
    engine.LateUpdateList().Remove(_behaviour);
    engine.FixedUpdateList().Remove(_behaviour);
    engine.Routines().StopAll(_behaviour);
    Guarded(_behaviour, "OnDisable", [&] { _behaviour.OnDisable(); });
}

void Scene::RunPendingStarts() {
    std::vector<Ref<Behaviour>> starting;
    // Swapping empties the queue first, so behaviours enabled during a Start wait for the next
    // call instead of growing the list being walked.
    starting.swap(pendingStarts);
    for (Ref<Behaviour>& ref : starting) {
        Behaviour* b = ref.Get();
        if (!b) continue;
        // Cleared before the test below, so that a behaviour skipped there can be queued again by
        // EnterActive.
        b->startQueued = false;
        if (!b->enabledCalled || b->started) continue;  // queued again when it is next enabled
        // Set before Start, so a Start that disables and re-enables its behaviour does not queue a
        // second one.
        b->started = true;
        Guarded(*b, "Start", [&] { b->Start(); });
        if (b->enabledCalled && !b->IsDestroyed()) {
            if (b->hookMask & 1) engine.UpdateList().Add(*b);
            if (b->hookMask & 2) engine.LateUpdateList().Add(*b);
            if (b->hookMask & 4) engine.FixedUpdateList().Add(*b);
        }
    }
}

// Works object by object, parents first: a parent's behaviours have had both Awake and OnEnable
// before a child's Awake runs. Objects created by these callbacks are not in the collected list.
void Scene::Activate(SceneObject& _root) {
    std::vector<SceneObject*> hierarchy;
    CollectHierarchy(_root, hierarchy);
    for (SceneObject* object : hierarchy) {
        if (!object->activeInHierarchy || object->IsDestroyed()) continue;
        Awaken(*object);
        for (Behaviour* b : BehavioursOf(*object))
            if (b->enabled && object->activeInHierarchy && !b->IsDestroyed()) EnterActive(*b);
    }
}

void Scene::SetActive(SceneObject& _object, bool _active) {
    RequireMainThread("engine::SceneObject::SetActive");
    if (_object.activeSelf == _active) return;
    _object.activeSelf = _active;
    Transform* parent = _object.transform->parent;
    // Under an inactive parent only activeSelf changes: the combined state stays false, so no
    // callback runs.
    RefreshActiveInHierarchy(_object, parent ? parent->GetSceneObject()->activeInHierarchy : true);
}

void Scene::RefreshActiveInHierarchy(SceneObject& _object, bool _parentActive) {
    // First settle the flags of the whole subtree, then run the callbacks, so every callback
    // sees the final state of the hierarchy.
    std::vector<SceneObject*> changed;
    std::vector<std::pair<SceneObject*, bool>> stack{{&_object, _parentActive}};
    while (!stack.empty()) {
        auto [object, parentActive] = stack.back();
        stack.pop_back();
        const bool now = parentActive && object->activeSelf;
        // Unchanged here means unchanged below, so the subtree is skipped. When a parent is
        // switched off, a child that was already off by its own flag ends the descent.
        if (now == object->activeInHierarchy) continue;
        object->activeInHierarchy = now;
        changed.push_back(object);
        const auto& children = object->transform->children;
        // Pushed in reverse so that the first child is popped first, which gives parents before
        // children and siblings in order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({(*it)->GetSceneObject(), now});
    }
    if (activationSuspended > 0) return;
    // References rather than pointers, because a callback for one object may destroy a later one.
    // The flag is also read again for each object, as a callback may have switched it back.
    std::vector<Ref<SceneObject>> refs(changed.begin(), changed.end());
    for (Ref<SceneObject>& ref : refs) {
        SceneObject* object = ref.Get();
        if (!object) continue;
        if (object->activeInHierarchy) {
            Awaken(*object);
            for (Behaviour* b : BehavioursOf(*object))
                if (b->enabled && b->awoken && object->activeInHierarchy && !b->IsDestroyed()) EnterActive(*b);
        } else {
            for (Behaviour* b : BehavioursOf(*object))
                if (!object->activeInHierarchy) LeaveActive(*b);
        }
    }
}

void Scene::SetEnabled(Behaviour& _behaviour, bool _enabled) {
    RequireMainThread("engine::Behaviour::SetEnabled");
    if (_behaviour.enabled == _enabled) return;
    _behaviour.enabled = _enabled;
    // The flag is stored even for a behaviour without an owner, and EnterActive's callers look at
    // it once the behaviour is attached.
    if (_behaviour.IsDestroyed() || !_behaviour.owner) return;
    if (_enabled) {
        if (_behaviour.awoken && _behaviour.owner->activeInHierarchy && activationSuspended == 0) EnterActive(_behaviour);
    } else {
        LeaveActive(_behaviour);
    }
}

// Makes its checks before touching any link, so a throw leaves the hierarchy as it was. Only links
// and the active state change here; the local pose is not adjusted.
void Scene::SetParent(Transform& _child, Transform* _parent) {
    RequireMainThread("engine::Transform::SetParent");
    if (_child.parent == _parent) return;
    // Refuses a parent from the child's own subtree, which would close a cycle and make the
    // recursive CollectHierarchy run without end.
    if (_parent && (_parent == &_child || _parent->IsChildOf(_child)))
        throw PreconditionError("SetParent: '" + _parent->GetSceneObject()->GetName() + "' is '" +
                                _child.GetSceneObject()->GetName() + "' or one of its children");
    SceneObject* object = _child.GetSceneObject();
    if (object->destroying)
        throw PreconditionError("SetParent: '" + object->GetName() + "' is being destroyed");
    if (_parent && _parent->GetSceneObject()->destroying)
        throw PreconditionError("SetParent: '" + object->GetName() + "' under '" + _parent->GetSceneObject()->GetName() +
                                "', which is being destroyed");
    if (_child.parent) {
        auto& siblings = _child.parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &_child), siblings.end());
    } else {
        roots.erase(std::remove(roots.begin(), roots.end(), object), roots.end());
    }
    _child.parent = _parent;
    if (_parent) _parent->children.push_back(&_child);
    else roots.push_back(object);
    RefreshActiveInHierarchy(*object, _parent ? _parent->GetSceneObject()->activeInHierarchy : true);
}

void Scene::CollectHierarchy(SceneObject& _object, std::vector<SceneObject*>& _out) {
    _out.push_back(&_object);
    for (Transform* child : _object.transform->children) CollectHierarchy(*child->GetSceneObject(), _out);
}

// Takes a snapshot first, since the function may create or destroy objects; behaviours that were
// disabled or destroyed by an earlier call are skipped.
void Scene::ForEachActiveBehaviour(const std::function<void(Behaviour&)>& _fn) {
    std::vector<Ref<Behaviour>> active;
    for (const auto& object : objects)
        for (Behaviour* b : BehavioursOf(*object))
            if (b->enabledCalled) active.emplace_back(b);
    for (Ref<Behaviour>& ref : active)
        if (Behaviour* b = ref.Get(); b && b->enabledCalled) _fn(*b);
}

void Scene::Destroy(Object* _object, double _delay) {
    RequireMainThread("engine::Destroy");
    if (!_object || _object->IsDestroyed()) return;
    CheckDestroyable(*_object, "engine::Destroy");  // refused here, not in the frame's last phase
    if (_delay > 0.0) {
        Ref<Object> ref(_object);
        // When the delay is over the object is only queued, so it still goes at the next
        // FlushDestroys. The reference reads null if it was destroyed earlier.
        engine.Schedule(_delay, [this, ref] {
            if (ref) pendingDestroys.push_back(ref);
        });
        return;
    }
    pendingDestroys.emplace_back(_object);
}

void Scene::FlushDestroys() {
    // Repeats because an OnDestroy may queue further objects, which then go in the same flush. An
    // object queued twice is skipped the second time, as its reference reads null.
    while (!pendingDestroys.empty()) {
        std::vector<Ref<Object>> batch;
        batch.swap(pendingDestroys);
        for (Ref<Object>& ref : batch)
            if (Object* o = ref.Get()) DestroyImmediate(o);
    }
    graveyard.clear();
}

void Scene::CheckDestroyable(const Object& _object, const char* _api) const {
    if (dynamic_cast<const SceneObject*>(&_object)) return;
    if (const auto* component = dynamic_cast<const Component*>(&_object)) {
        // Tested before other components are let through, because a Transform is a component too,
        // and the scene object keeps a raw pointer to it.
        if (dynamic_cast<const Transform*>(component))
            throw PreconditionError("Destroying the Transform of '" + component->owner->GetName() +
                                    "' is not allowed; destroy the scene object instead");
        return;
    }
    throw PreconditionError(std::string(_api) + ": " + TypeNameOf(_object) + " is not owned by the scene");
}

void Scene::DestroyImmediate(Object* _object) {
    RequireMainThread("engine::DestroyImmediate");
    if (!_object || _object->IsDestroyed()) return;
    CheckDestroyable(*_object, "engine::DestroyImmediate");
    if (auto* object = dynamic_cast<SceneObject*>(_object)) DestroyObject(*object);
    else DestroyComponent(static_cast<Component&>(*_object));
    // Memory is kept until the end of the frame, or outside a frame while any engine callback
    // runs: the caller may be a method of the object it destroyed.
    if (!engine.IsInFrame() && detail::callbacksRunning == 0) graveyard.clear();
}

void Scene::DestroyComponent(Component& _component) {
    SceneObject& object = *_component.owner;
    if (_component.IsBehaviour()) {
        Behaviour& b = static_cast<Behaviour&>(_component);
        LeaveActive(b);
        engine.GetTimers().CancelAll(&b);
        if (b.awoken) Guarded(b, "OnDestroy", [&] { b.OnDestroy(); });
    }
    // Marked only after the callbacks, so references to the component still resolve in OnDisable
    // and OnDestroy.
    _component.MarkDestroyed();
    auto& list = object.components;
    // Looked up only now, because the callbacks may have added or removed components and so
    // shifted the positions.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == &_component; });
    if (it != list.end()) {
        graveyard.push_back(std::move(*it));
        list.erase(it);
    }
}

void Scene::DestroyObject(SceneObject& _object) {
    if (_object.destroying) return;
    std::vector<SceneObject*> hierarchy;
    CollectHierarchy(_object, hierarchy);
    // Flags the whole hierarchy before the first callback. From here on, creating children under
    // it, adding components, reparenting its objects and activating its behaviours are refused or
    // ignored, and a nested destroy of one of its objects returns at once.
    for (SceneObject* o : hierarchy) o->destroying = true;
    // OnDisable for the whole hierarchy first, then OnDestroy, both parent before children.
    std::vector<Ref<Behaviour>> behaviours;
    for (SceneObject* o : hierarchy)
        for (Behaviour* b : BehavioursOf(*o)) behaviours.emplace_back(b);
    for (Ref<Behaviour>& ref : behaviours)
        if (Behaviour* b = ref.Get()) LeaveActive(*b);
    for (Ref<Behaviour>& ref : behaviours) {
        Behaviour* b = ref.Get();
        if (!b) continue;
        engine.GetTimers().CancelAll(b);
        if (b->awoken) {
            b->awoken = false;  // OnDestroy once, even if a callback destroys the object again
            Guarded(*b, "OnDestroy", [&] { b->OnDestroy(); });
        }
    }
    // A callback may have destroyed an ancestor, which took this hierarchy with it.
    if (_object.IsDestroyed()) return;
    // Only the top object is cut from its parent or the roots; links inside the hierarchy stay, as
    // those objects go together.
    Unlink(_object);
    for (SceneObject* o : hierarchy) {
        for (auto& c : o->components) c->MarkDestroyed();
        o->MarkDestroyed();
        engine.GetTimers().CancelAll(o);
    }
    for (SceneObject* o : hierarchy) {
        // Read afresh for each object, since an earlier removal may have moved it. Removing index
        // 1 of 5 moves the last entry from 4 to 1, updates its sceneIndex and shortens the vector.
        const size_t index = o->sceneIndex;
        std::unique_ptr<SceneObject> owned = std::move(objects[index]);
        if (index + 1 != objects.size()) {
            objects[index] = std::move(objects.back());
            objects[index]->sceneIndex = index;
        }
        objects.pop_back();
        graveyard.push_back(std::move(owned));
    }
}

void Scene::Unlink(SceneObject& _object) {
    Transform* t = _object.transform;
    if (t->parent) {
        auto& siblings = t->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), t), siblings.end());
        t->parent = nullptr;
    } else {
        roots.erase(std::remove(roots.begin(), roots.end(), &_object), roots.end());
    }
}

void Scene::DestroyAll() {
    while (!roots.empty()) DestroyObject(*roots.front());
    // Cleared after the loop, since callbacks during it may have queued more; objects they create
    // without a parent become roots and are destroyed by the same loop.
    pendingDestroys.clear();
    pendingStarts.clear();
    graveyard.clear();
}

// Needs a running engine, as it reaches the scene through Engine::Current().
void Destroy(Object* _object, double _delay) { Engine::Current().GetScene().Destroy(_object, _delay); }
void DestroyImmediate(Object* _object) { Engine::Current().GetScene().DestroyImmediate(_object); }

} // namespace engine
