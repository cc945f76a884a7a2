#pragma once
// ARComponentPart: the AR components of the session and the camera rig, filled in by
// WorldTrackingAlgorithm. Refs read null once a component is gone.
#include "platform/engine/Ref.h"

namespace render {
class Camera;
}
namespace xr {
class ARSession;
class ARSessionOrigin;
class ARRaycastManager;
class ARCameraManager;
class TrackedPoseDriver;
class ARCameraBackground;
class ARInputManager;
namespace gestures {
class ARGestureInteractor;
}
} // namespace xr

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ARComponentPart {
public:
    engine::Ref<xr::ARSession> Session;
    engine::Ref<xr::ARSessionOrigin> SessionOrigin;
    engine::Ref<xr::ARRaycastManager> RaycastManager;
    engine::Ref<xr::ARCameraManager> CameraManager;
    engine::Ref<render::Camera> Camera;
    engine::Ref<xr::TrackedPoseDriver> TrackedPoseDriver;
    engine::Ref<xr::ARCameraBackground> ARCameraBackground;
    engine::Ref<xr::ARInputManager> ARInputManager;
    engine::Ref<xr::gestures::ARGestureInteractor> ARGestureInteractor;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
