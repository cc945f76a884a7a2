/*
 * Stores only the local pose and derives world values by walking up the parent chain, with nothing
 * cached, so a change to a parent shows in its children at the next read. World setters convert
 * their argument into the parent's space and write the local fields; without a parent, local and
 * world are the same. The scene does the relinking for SetParent, while sibling order is kept in
 * the parent's child list.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "platform/engine/Errors.h"
#include "platform/engine/Scene.h"

namespace engine {
namespace {

// fmod keeps the sign of its input, so -90 stays -90 and then becomes 270. Values from 359.9995 up
// snap to 0, so rounding noise just below a full turn does not read as 360.
float Wrap360(float _degrees) {
    float d = std::fmod(_degrees, 360.f);
    if (d < 0.f) d += 360.f;
    if (d >= 359.9995f) d = 0.f;
    return d;
}

} // namespace

glm::quat Transform::EulerToQuat(const glm::vec3& _degrees) {
    const glm::vec3 r = glm::radians(_degrees);
    // Z first, then X, then Y: q = qy * qx * qz.
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::QuatToEuler(const glm::quat& _rotation) {
    float y = 0, x = 0, z = 0;
    glm::extractEulerAngleYXZ(glm::mat4_cast(glm::normalize(_rotation)), y, x, z);
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

void Transform::SetLocalRotation(const glm::quat& _rotation) { localRotation = glm::normalize(_rotation); }
glm::vec3 Transform::GetLocalEulerAngles() const { return QuatToEuler(localRotation); }
void Transform::SetLocalEulerAngles(const glm::vec3& _degrees) { localRotation = EulerToQuat(_degrees); }

// Read right to left: scale, rotate, then translate. With scale 2, a 90 degree turn about Y and
// position (0,0,5), the point (1,0,0) becomes (2,0,0), then (0,0,-2), then (0,0,3).
glm::mat4 Transform::GetLocalMatrix() const {
    return glm::translate(glm::mat4(1.f), localPosition) * glm::mat4_cast(localRotation) *
           glm::scale(glm::mat4(1.f), localScale);
}

glm::mat4 Transform::GetLocalToWorldMatrix() const {
    return parent ? parent->GetLocalToWorldMatrix() * GetLocalMatrix() : GetLocalMatrix();
}

glm::mat4 Transform::GetWorldToLocalMatrix() const { return glm::inverse(GetLocalToWorldMatrix()); }

// A transform's own rotation and scale do not move its origin, so only the parent's matrix is
// applied.
glm::vec3 Transform::GetPosition() const {
    return parent ? glm::vec3(parent->GetLocalToWorldMatrix() * glm::vec4(localPosition, 1.f)) : localPosition;
}

void Transform::SetPosition(const glm::vec3& _position) {
    localPosition = parent ? glm::vec3(parent->GetWorldToLocalMatrix() * glm::vec4(_position, 1.f)) : _position;
}

// Rotations are multiplied down the chain without reading them from the matrix, so scale has no
// part in the result.
glm::quat Transform::GetRotation() const {
    return parent ? glm::normalize(parent->GetRotation() * localRotation) : localRotation;
}

void Transform::SetRotation(const glm::quat& _rotation) {
    localRotation = parent ? glm::normalize(glm::inverse(parent->GetRotation()) * _rotation) : glm::normalize(_rotation);
}

glm::vec3 Transform::GetEulerAngles() const { return QuatToEuler(GetRotation()); }
void Transform::SetEulerAngles(const glm::vec3& _degrees) { SetRotation(EulerToQuat(_degrees)); }

// Multiplies scales axis by axis and ignores rotations between levels, so it is only approximate
// when a rotated child sits under an unevenly scaled parent.
glm::vec3 Transform::GetLossyScale() const { return parent ? parent->GetLossyScale() * localScale : localScale; }

void Transform::SetPositionAndRotation(const glm::vec3& _position, const glm::quat& _rotation) {
    SetPosition(_position);
    SetRotation(_rotation);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& _point) const {
    return glm::vec3(GetLocalToWorldMatrix() * glm::vec4(_point, 1.f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& _point) const {
    return glm::vec3(GetWorldToLocalMatrix() * glm::vec4(_point, 1.f));
}
// Applies rotation only: unlike TransformPoint, neither position nor scale has an effect, and the
// vector keeps its length.
glm::vec3 Transform::TransformDirection(const glm::vec3& _direction) const { return GetRotation() * _direction; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& _direction) const {
    return glm::inverse(GetRotation()) * _direction;
}
glm::vec3 Transform::Forward() const { return GetRotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::Up() const { return GetRotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::Right() const { return GetRotation() * glm::vec3(1, 0, 0); }

// A Self offset is turned but not scaled: (0,0,2) on an object turned 90 degrees about Y moves it
// 2 units along world +X.
void Transform::Translate(const glm::vec3& _offset, Space _space) {
    SetPosition(GetPosition() + (_space == Space::Self ? TransformDirection(_offset) : _offset));
}

void Transform::Rotate(const glm::vec3& _degrees, Space _space) {
    const glm::quat delta = EulerToQuat(_degrees);
    // Multiplying on the right turns about the object's own axes; on the left, as below, about the
    // world's axes.
    if (_space == Space::Self) localRotation = glm::normalize(localRotation * delta);
    else SetRotation(delta * GetRotation());
}

void Transform::LookAt(const glm::vec3& _target, const glm::vec3& _up) {
    const glm::vec3 forward = _target - GetPosition();
    // A target at the object's own position gives no direction to normalise, so the rotation is
    // left alone.
    if (glm::length(forward) < 1e-6f) return;
    // quatLookAtLH looks down +Z, matching this engine's forward axis.
    SetRotation(glm::quatLookAtLH(glm::normalize(forward), _up));
}

void Transform::SetParent(Transform* _parent, bool _worldPositionStays) {
    if (_parent == parent) return;
    // The world pose must be read before the scene changes the parent, since these getters follow
    // the parent link.
    const glm::vec3 position = GetPosition();
    const glm::quat rotation = GetRotation();
    const glm::vec3 scale = GetLossyScale();
    GetSceneObject()->GetScene().SetParent(*this, _parent);
    if (_worldPositionStays) {
        SetPosition(position);
        SetRotation(rotation);
        // Dividing by the new parent's scale keeps the world scale: 6 under a parent of 2 gives a
        // local 3. An axis where the parent's scale is 0 cannot be divided, so it takes the old
        // world value.
        const glm::vec3 parentScale = parent ? parent->GetLossyScale() : glm::vec3(1.f);
        localScale = glm::vec3(parentScale.x != 0 ? scale.x / parentScale.x : scale.x,
                               parentScale.y != 0 ? scale.y / parentScale.y : scale.y,
                               parentScale.z != 0 ? scale.z / parentScale.z : scale.z);
    }
}

Transform* Transform::GetRoot() {
    Transform* t = this;
    while (t->parent) t = t->parent;
    return t;
}

// The walk starts at this transform, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& _ancestor) const {
    for (const Transform* t = this; t; t = t->parent)
        if (t == &_ancestor) return true;
    return false;
}

Transform* Transform::GetChild(size_t _index) const {
    if (_index >= children.size())
        throw PreconditionError("GetChild(" + std::to_string(_index) + ") on '" + GetSceneObject()->GetName() +
                                "', which has " + std::to_string(children.size()) + " children");
    return children[_index];
}

// Goes down one name per pass, taking the first match in sibling order without going back: if two
// children are named A, "A/B" searches only the first. An empty path gives null, and a trailing
// slash is ignored.
Transform* Transform::Find(std::string_view _path) const {
    const Transform* current = this;
    while (!_path.empty()) {
        const size_t slash = _path.find('/');
        const std::string_view name = _path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : current->children)
            if (child->GetSceneObject()->GetName() == name) { next = child; break; }
        if (!next) return nullptr;
        current = next;
        _path = slash == std::string_view::npos ? std::string_view() : _path.substr(slash + 1);
    }
    return current == this ? nullptr : const_cast<Transform*>(current);
}

int Transform::GetSiblingIndex() const {
    if (!parent) {
        const auto& roots = GetSceneObject()->GetScene().Roots();
        auto it = std::find(roots.begin(), roots.end(), GetSceneObject());
        return static_cast<int>(it - roots.begin());
    }
    const auto& list = parent->children;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

// The index counts positions after this transform has been taken out: in A, B, C, moving A to 1
// gives B, A, C. Negative values become 0 and large ones the end, which SetAsLastSibling relies
// on.
void Transform::SetSiblingIndex(int _index) {
    if (!parent) return;  // root order follows creation
    auto& list = parent->children;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    const size_t at = std::min(static_cast<size_t>(std::max(_index, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
}

void Transform::SetAsLastSibling() {
    if (parent) SetSiblingIndex(static_cast<int>(parent->children.size()));
}

} // namespace engine
