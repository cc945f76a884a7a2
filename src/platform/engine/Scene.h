#pragma once
// engine::Scene: owns every scene object of the running engine and applies the lifecycle
// rules of Behaviour.h. Objects are kept in creation order; roots in hierarchy order.
// Main thread only; calls from elsewhere are refused with a PreconditionError.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace engine {

class Engine;
class Behaviour;

class Scene {
public:
    explicit Scene(Engine& _engine);
    Scene(const Scene&) = delete;
    ~Scene();

    SceneObject* CreateObject(std::string _name, Transform* _parent = nullptr,
                              TransformKind _kind = TransformKind::Transform);
    const std::vector<SceneObject*>& Roots() const { return roots; }
    size_t ObjectCount() const { return objects.size(); }

    // Destroy now: OnDisable then OnDestroy for the object's (or component's) behaviours,
    // children first-to-last after their parent; Refs read null when it returns.
    void DestroyImmediate(Object* _object);
    // Destroy at the end of this frame (delay 0) or after _delay seconds of scaled time.
    // What DestroyImmediate refuses is refused here at once.
    void Destroy(Object* _object, double _delay = 0.0);
    // Runs the deferred destroys (frame phase 9).
    void FlushDestroys();

    // While suspended, new components are not awoken; Activate(root) awakens the hierarchy.
    // Template instantiation and cloning build whole hierarchies this way.
    class ActivationScope {
    public:
        explicit ActivationScope(Scene& _scene) : scene(_scene) { ++scene.activationSuspended; }
        ~ActivationScope() { --scene.activationSuspended; }
        ActivationScope(const ActivationScope&) = delete;
    private:
        Scene& scene;
    };
    void Activate(SceneObject& _root);

    // Engine-internal.
    void RunPendingStarts();
    void SetActive(SceneObject& _object, bool _active);
    void SetEnabled(Behaviour& _behaviour, bool _enabled);
    void SetParent(Transform& _child, Transform* _parent);
    void Attach(SceneObject& _object, std::unique_ptr<Component> _component);
    void ForEachActiveBehaviour(const std::function<void(Behaviour&)>& _fn);
    void DestroyAll();

private:
    void RefreshActiveInHierarchy(SceneObject& _object, bool _parentActive);
    void EnterActive(Behaviour& _behaviour);
    void LeaveActive(Behaviour& _behaviour);
    void Awaken(SceneObject& _object);
    void CollectHierarchy(SceneObject& _object, std::vector<SceneObject*>& _out);
    // Scene objects and their components other than the Transform; else a PreconditionError.
    void CheckDestroyable(const Object& _object, const char* _api) const;
    void DestroyComponent(Component& _component);
    void DestroyObject(SceneObject& _object);
    void Unlink(SceneObject& _object);

    Engine& engine;
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<SceneObject*> roots;
    std::vector<Ref<Behaviour>> pendingStarts;
    std::vector<Ref<Object>> pendingDestroys;
    std::vector<std::unique_ptr<Object>> graveyard;  // destroyed, freed at the end of the frame
    int activationSuspended = 0;
    int destroyDepth = 0;
};

// Convenience on the current engine's scene.
void Destroy(Object* _object, double _delay = 0.0);
void DestroyImmediate(Object* _object);

} // namespace engine
