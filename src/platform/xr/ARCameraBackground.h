#pragma once
// xr::ARCameraBackground: draws the camera feed behind its camera's view. While enabled it
// sets the camera's BackgroundTarget to the sensor image, cropped to the camera's aspect
// (centred, filling the view), and the camera's vertical field of view to what the crop
// shows, so content placed on detected surfaces lines up with the feed. Disabled, it clears
// the background (the camera clears to its colour). Needs a render::Camera on its object.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"

namespace render {
class Camera;
}

namespace xr {

class ARCameraBackground : public engine::Behaviour {
    TESSEL_COMPONENT(ARCameraBackground)
public:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;  // follows changes of the screen or sensor size

private:
    void Apply();
    engine::Ref<render::Camera> camera;
    bool holdsSensor = false;
};

} // namespace xr
