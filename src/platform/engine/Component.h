#pragma once
// engine::Component: something attached to a scene object. Owned by its scene object, which
// creates it (SceneObject::AddComponent) and destroys it (Destroy/DestroyImmediate or with
// the object). Main thread only.
#include <vector>

#include "platform/engine/Object.h"

namespace engine {

class SceneObject;
class Transform;
class Behaviour;

class Component : public Object {
public:
    SceneObject* GetSceneObject() const { return owner; }
    Transform* GetTransform() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool _includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Behaviours answer through their own enabled flag; other components are always on.
    virtual bool IsBehaviour() const { return false; }

protected:
    Component() = default;

private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* owner = nullptr;
};

} // namespace engine
