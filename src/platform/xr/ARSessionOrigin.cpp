/*
 * Converts poses between session space and the scene with this object's own transform, and at
 * Awake fills in whichever of its two references is still unset.
 */
#include "platform/xr/ARSessionOrigin.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace xr {

void ARSessionOrigin::DescribeType(engine::TypeBuilder<ARSessionOrigin>& _type) {
    _type.Field("Camera", &ARSessionOrigin::Camera).Field("TrackablesParent", &ARSessionOrigin::TrackablesParent);
}

Pose ARSessionOrigin::SessionToWorld(const Pose& _pose) const {
    const engine::Transform* t = GetTransform();
    return {t->TransformPoint(_pose.Position), glm::normalize(t->GetRotation() * _pose.Rotation)};
}

Pose ARSessionOrigin::WorldToSession(const Pose& _pose) const {
    const engine::Transform* t = GetTransform();
    // The inverse rotation goes on the left because SessionToWorld put the origin's rotation
    // there: inverse(R) * (R * q) gives q back.
    return {t->InverseTransformPoint(_pose.Position), glm::normalize(glm::inverse(t->GetRotation()) * _pose.Rotation)};
}

void ARSessionOrigin::Awake() {
    // A parent that is already set wins, whatever its name; the search by name comes next.
    if (!TrackablesParent) {
        engine::Transform* existing = GetTransform()->Find("Trackables");
        if (!existing) existing = engine::SceneObject::Create("Trackables", GetTransform())->GetTransform();
        TrackablesParent = engine::Ref<engine::Transform>(existing);
    }
    if (!Camera) Camera = engine::Ref<render::Camera>(GetSceneObject()->GetComponentInChildren<render::Camera>(true));
}

} // namespace xr
