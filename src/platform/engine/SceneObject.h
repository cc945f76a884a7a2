#pragma once
// engine::SceneObject: a named object in the scene with a tag, a layer, an active flag, a
// transform and components. Owned by the scene: create with SceneObject::Create, end with
// engine::Destroy / DestroyImmediate (children and components go with it). Code keeps
// Ref<SceneObject>. Find* functions see active objects only unless stated. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace engine {

class Scene;
struct ComponentType;

// The transform a new object gets: a plain Transform, or an interface rectangle
// (engine::RectTransform, RectTransform.h).
enum class TransformKind : uint8_t { Transform, Rect };

class SceneObject : public Object {
public:
    // A new active object in the current engine's scene, as a child of _parent (local pose
    // identity; a rectangle at anchored position 0) or a root.
    static SceneObject* Create(std::string _name = "New Object", Transform* _parent = nullptr,
                               TransformKind _kind = TransformKind::Transform);

    Scene& GetScene() const { return *scene; }
    Transform* GetTransform() const { return transform; }

    const std::string& GetTag() const { return tag; }
    void SetTag(std::string _tag) { tag = std::move(_tag); }
    bool CompareTag(std::string_view _tag) const { return tag == _tag; }
    int GetLayer() const { return layer; }
    void SetLayer(int _layer);

    bool IsActiveSelf() const { return activeSelf; }
    bool IsActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool _active);

    template <class T, class... Args>
    T* AddComponent(Args&&... _args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        static_assert(!std::is_same_v<T, Transform>, "every scene object already has its Transform");
        auto component = std::make_unique<T>(std::forward<Args>(_args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // Adds a component of a registered type (templates, scripts).
    Component* AddComponent(const ComponentType& _type);

    template <class T> T* GetComponent() const {
        for (const auto& c : components)
            if (T* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components)
            if (T* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        return found;
    }
    template <class T> T* GetComponentInChildren(bool _includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool _includeInactive = false) const;
    Component* GetComponent(std::string_view _typeName) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

    // By name among active objects (first in hierarchy order), or by "A/B/C" path from a root.
    static SceneObject* Find(std::string_view _nameOrPath);
    static SceneObject* FindWithTag(std::string_view _tag);
    static std::vector<SceneObject*> FindObjectsWithTag(std::string_view _tag);
    template <class T> static T* FindObjectOfType(bool _includeInactive = false);
    template <class T> static std::vector<T*> FindObjectsOfType(bool _includeInactive = false);

    // "Root/Child/Grandchild".
    std::string GetPath() const;

private:
    friend class Scene;
    SceneObject(Scene& _scene, std::string _name);
    void Attach(std::unique_ptr<Component> _component);
    template <class T, class F> void VisitHierarchy(bool _includeInactive, F&& _fn) const;
    static std::vector<SceneObject*> AllRootsOfCurrentScene();

    Scene* scene;
    Transform* transform = nullptr;
    std::vector<std::unique_ptr<Component>> components;
    std::string tag = "Untagged";
    int layer = 0;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool destroying = false;
    size_t sceneIndex = 0;
};

template <class T, class F>
void SceneObject::VisitHierarchy(bool _includeInactive, F&& _fn) const {
    if (!_includeInactive && !activeInHierarchy) return;
    for (const auto& c : components)
        if (T* t = dynamic_cast<T*>(c.get()))
            if (!_fn(t)) return;
    for (Transform* child : transform->Children())
        child->GetSceneObject()->VisitHierarchy<T>(_includeInactive, _fn);
}

template <class T>
T* SceneObject::GetComponentInChildren(bool _includeInactive) const {
    T* found = nullptr;
    // The object itself counts even when inactive is excluded only if it is active.
    VisitHierarchy<T>(_includeInactive, [&](T* t) {
        if (!found) found = t;
        return false;
    });
    return found;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool _includeInactive) const {
    std::vector<T*> found;
    VisitHierarchy<T>(_includeInactive, [&](T* t) {
        found.push_back(t);
        return true;
    });
    return found;
}

template <class T>
T* SceneObject::FindObjectOfType(bool _includeInactive) {
    for (SceneObject* root : AllRootsOfCurrentScene())
        if (T* t = root->GetComponentInChildren<T>(_includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::FindObjectsOfType(bool _includeInactive) {
    std::vector<T*> found;
    for (SceneObject* root : AllRootsOfCurrentScene()) {
        auto part = root->GetComponentsInChildren<T>(_includeInactive);
        found.insert(found.end(), part.begin(), part.end());
    }
    return found;
}

template <class T>
T* Component::GetComponent() const {
    return owner ? owner->template GetComponent<T>() : nullptr;
}

template <class T>
T* Component::GetComponentInChildren(bool _includeInactive) const {
    return owner ? owner->template GetComponentInChildren<T>(_includeInactive) : nullptr;
}

template <class T>
T* Component::GetComponentInParent() const {
    for (const Transform* t = GetTransform(); t; t = t->GetParent())
        if (T* found = t->template GetComponent<T>()) return found;
    return nullptr;
}

} // namespace engine
