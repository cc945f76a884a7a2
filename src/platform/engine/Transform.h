#pragma once
// engine::Transform: position, rotation and scale of a scene object and its place in the
// hierarchy. Every scene object has exactly one, created with it. Conventions: Y up, +Z
// forward, +X right; Euler angles in degrees applied Z, then X, then Y (returned in [0, 360)).
// World values are computed from the parent chain on demand. Main thread only.
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/Component.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
public:
    glm::vec3 GetLocalPosition() const { return localPosition; }
    void SetLocalPosition(const glm::vec3& _position) { localPosition = _position; }
    glm::quat GetLocalRotation() const { return localRotation; }
    void SetLocalRotation(const glm::quat& _rotation);
    glm::vec3 GetLocalScale() const { return localScale; }
    void SetLocalScale(const glm::vec3& _scale) { localScale = _scale; }
    glm::vec3 GetLocalEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& _degrees);

    glm::vec3 GetPosition() const;
    void SetPosition(const glm::vec3& _position);
    glm::quat GetRotation() const;
    void SetRotation(const glm::quat& _rotation);
    glm::vec3 GetEulerAngles() const;
    void SetEulerAngles(const glm::vec3& _degrees);
    glm::vec3 GetLossyScale() const;
    void SetPositionAndRotation(const glm::vec3& _position, const glm::quat& _rotation);

    glm::mat4 GetLocalMatrix() const;
    glm::mat4 GetLocalToWorldMatrix() const;
    glm::mat4 GetWorldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& _point) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& _point) const;
    glm::vec3 TransformDirection(const glm::vec3& _direction) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& _direction) const;
    glm::vec3 Forward() const;
    glm::vec3 Up() const;
    glm::vec3 Right() const;

    void Translate(const glm::vec3& _offset, Space _space = Space::Self);
    void Rotate(const glm::vec3& _degrees, Space _space = Space::Self);
    void LookAt(const glm::vec3& _target, const glm::vec3& _up = {0.f, 1.f, 0.f});

    Transform* GetParent() const { return parent; }
    // Keeping the world pose recomputes the local values under the new parent; otherwise the
    // local values stay and the world pose follows the new parent.
    void SetParent(Transform* _parent, bool _worldPositionStays = true);
    Transform* GetRoot();
    bool IsChildOf(const Transform& _ancestor) const;
    const std::vector<Transform*>& Children() const { return children; }
    size_t GetChildCount() const { return children.size(); }
    Transform* GetChild(size_t _index) const;
    // A child by name or a "A/B/C" path below this transform; inactive children included.
    Transform* Find(std::string_view _path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int _index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    static glm::quat EulerToQuat(const glm::vec3& _degrees);
    static glm::vec3 QuatToEuler(const glm::quat& _rotation);

private:
    friend class Scene;
    glm::vec3 localPosition{0.f};
    glm::quat localRotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale{1.f};
    Transform* parent = nullptr;
    std::vector<Transform*> children;
};

} // namespace engine
