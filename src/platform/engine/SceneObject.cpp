/*
 * Implements the non-template part of a scene object, split between forwarding and lookup.
 * Creation, activation and attaching components are passed to the scene, which owns the objects,
 * while the lookups walk the scene's roots and their transforms' children depth first. Those walks
 * stop at an inactive object, so its whole subtree stays hidden from them.
 */
#include "platform/engine/SceneObject.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Scene.h"

namespace engine {

// The transform is still null after construction. The searches and GetPath dereference it
// unchecked, so it must be set before the object can be reached from the roots.
SceneObject::SceneObject(Scene& _scene, std::string _name) : Object(std::move(_name)), scene(&_scene) {}

SceneObject* SceneObject::Create(std::string _name, Transform* _parent, TransformKind _kind) {
    return Engine::Current().GetScene().CreateObject(std::move(_name), _parent, _kind);
}

void SceneObject::SetLayer(int _layer) {
    if (_layer < 0 || _layer > 31)
        throw PreconditionError("SetLayer(" + std::to_string(_layer) + ") on '" + GetName() + "': layers are 0 to 31");
    layer = _layer;
}

void SceneObject::SetActive(bool _active) { scene->SetActive(*this, _active); }

void SceneObject::Attach(std::unique_ptr<Component> _component) { scene->Attach(*this, std::move(_component)); }

Component* SceneObject::AddComponent(const ComponentType& _type) {
    if (!_type.Create) throw PreconditionError("component type '" + _type.Name + "' cannot be created by name");
    std::unique_ptr<Component> component = _type.Create();
    // Take the raw pointer before the move, because the unique_ptr is null afterwards.
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

Component* SceneObject::GetComponent(std::string_view _typeName) const {
    for (const auto& c : components) {
        // typeid(*c) gives the component's dynamic type, so a base type's name does not match a
        // derived component, and unregistered types are skipped.
        const ComponentType* type = ComponentRegistry::Instance().Find(typeid(*c));
        if (type && type->Name == _typeName) return c.get();
    }
    return nullptr;
}

// Returns a copy, so the header's FindObject templates keep iterating a stable list even if the
// scene's roots change.
std::vector<SceneObject*> SceneObject::AllRootsOfCurrentScene() { return Engine::Current().GetScene().Roots(); }

namespace {

SceneObject* FindByName(SceneObject& _object, std::string_view _name) {
    if (!_object.IsActiveInHierarchy()) return nullptr;
    if (_object.GetName() == _name) return &_object;
    for (Transform* child : _object.GetTransform()->Children())
        if (SceneObject* found = FindByName(*child->GetSceneObject(), _name)) return found;
    return nullptr;
}

template <class F>
void VisitActive(SceneObject& _object, F& _fn) {
    if (!_object.IsActiveInHierarchy()) return;
    _fn(_object);
    for (Transform* child : _object.GetTransform()->Children()) VisitActive(*child->GetSceneObject(), _fn);
}

} // namespace

SceneObject* SceneObject::Find(std::string_view _nameOrPath) {
    RequireMainThread("engine::SceneObject::Find");
    if (_nameOrPath.empty()) return nullptr;
    const auto& roots = Engine::Current().GetScene().Roots();
    if (_nameOrPath.find('/') == std::string_view::npos) {
        for (SceneObject* root : roots)
            if (SceneObject* found = FindByName(*root, _nameOrPath)) return found;
        return nullptr;
    }
    std::string_view path = _nameOrPath;
    // "/A" thus matches roots only, while "A" without a slash searches every active object.
    if (path.front() == '/') path.remove_prefix(1);
    const size_t slash = path.find('/');
    // For "A/B/C" slash is 1, so the root name is "A" and "B/C" is looked up below it. With no
    // slash left, substr takes the whole path.
    const std::string_view rootName = path.substr(0, slash);
    for (SceneObject* root : roots) {
        if (root->GetName() != rootName || !root->IsActiveInHierarchy()) continue;
        if (slash == std::string_view::npos) return root;
        Transform* found = root->GetTransform()->Find(path.substr(slash + 1));
        // A miss or an inactive target does not end the search, since another root may share the
        // name.
        if (found && found->GetSceneObject()->IsActiveInHierarchy()) return found->GetSceneObject();
    }
    return nullptr;
}

SceneObject* SceneObject::FindWithTag(std::string_view _tag) {
    auto all = FindObjectsWithTag(_tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<SceneObject*> SceneObject::FindObjectsWithTag(std::string_view _tag) {
    RequireMainThread("engine::SceneObject::FindObjectsWithTag");
    std::vector<SceneObject*> found;
    // A named lambda is needed, as VisitActive takes its callback by non-const reference.
    auto collect = [&](SceneObject& _o) {
        if (_o.CompareTag(_tag)) found.push_back(&_o);
    };
    for (SceneObject* root : Engine::Current().GetScene().Roots()) VisitActive(*root, collect);
    return found;
}

std::string SceneObject::GetPath() const {
    std::string path = GetName();
    // Prepends each ancestor on the way up: "C", "B/C", "A/B/C".
    for (const Transform* t = transform->GetParent(); t; t = t->GetParent())
        path = t->GetSceneObject()->GetName() + "/" + path;
    return path;
}

} // namespace engine
