#pragma once
// xr::ARSessionOrigin: maps session space into the scene. Its transform is session space's
// origin; trackables are placed under TrackablesParent (the child "Trackables", created at
// Awake when the object has none); Camera is the rig's camera (a descendant). Managers reach
// their origin through the component on their own object. Trackable poses are set in world
// space from origin-relative poses, so moving the origin moves everything detected.
// The enabled flag is the app's: managers keep working while it is off. Main thread only.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/xr/XRTypes.h"

namespace render {
class Camera;
}

namespace xr {

class ARSessionOrigin : public engine::Behaviour {
    TESSEL_COMPONENT(ARSessionOrigin)
public:
    engine::Ref<render::Camera> Camera;            // template field "Camera"
    engine::Ref<engine::Transform> TrackablesParent;  // template field "TrackablesParent"

    // Session-space pose -> world pose, and back.
    Pose SessionToWorld(const Pose& _pose) const;
    Pose WorldToSession(const Pose& _pose) const;

    void Awake() override;
};

} // namespace xr
