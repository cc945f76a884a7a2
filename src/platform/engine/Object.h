#pragma once
// engine::Object: the base of everything the engine owns and code refers to by Ref<T>:
// a unique 32-bit instance id, a name, and a liveness anchor that Refs watch.
// Objects are created and destroyed by their owner (the scene, or the scene object for
// components); code never deletes an Object itself.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Object;

namespace detail {
// Shared between an object and every Ref to it; cleared when the object is destroyed.
struct Anchor {
    Object* Target;
};
} // namespace detail

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    int32_t GetInstanceID() const { return instanceId; }
    const std::string& GetName() const { return name; }
    virtual void SetName(std::string _name) { name = std::move(_name); }

    // True once the object was destroyed: at once for DestroyImmediate, at the end of the
    // frame for a deferred Destroy. Its memory may outlive this until the frame ends.
    bool IsDestroyed() const { return anchor->Target == nullptr; }

    const std::shared_ptr<detail::Anchor>& GetAnchor() const { return anchor; }

protected:
    friend class Scene;
    Object();
    explicit Object(std::string _name);
    // Called once by the owner when the object stops being usable; Refs read null after it.
    void MarkDestroyed() { anchor->Target = nullptr; }

private:
    int32_t instanceId;
    std::string name;
    std::shared_ptr<detail::Anchor> anchor;
};

} // namespace engine
