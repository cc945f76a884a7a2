#include "platform/xr/ARCameraBackground.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/engine/Log.h"
#include "platform/render/Camera.h"
#include "platform/xr/XRSimulation.h"
#include "platform/xr/XRSubsystem.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {

void ARCameraBackground::DescribeType(engine::TypeBuilder<ARCameraBackground>&) {}

void ARCameraBackground::OnEnable() {
    // The feed is the AR camera's: a device without AR shows the camera's own clear colour.
    if (!detail::ProfileSupports(capability::Session)) return;
    camera = engine::Ref<render::Camera>(GetComponent<render::Camera>());
    if (!camera) {
        engine::Log::Warning("ARCameraBackground: the object '" + GetSceneObject()->GetName() +
                             "' has no Camera; nothing shows the camera feed");
        return;
    }
    XRSimulation::Current().AcquireSensor();
    holdsSensor = true;
    Apply();
}

void ARCameraBackground::OnDisable() {
    if (camera) camera->BackgroundTarget = engine::Ref<render::RenderTarget>();
    camera = engine::Ref<render::Camera>();
    if (XRSimulation* simulation = detail::FindSimulation(); simulation && holdsSensor) simulation->ReleaseSensor();
    holdsSensor = false;
}

void ARCameraBackground::LateUpdate() {
    if (holdsSensor) Apply();
}

void ARCameraBackground::Apply() {
    if (!camera) return;
    XRSimulation& simulation = XRSimulation::Current();
    render::RenderTarget& target = simulation.GetSensorTarget();
    const float sensorWidth = float(target.Width()), sensorHeight = float(target.Height());
    const float sensorFov = simulation.GetWorld().Sensor.VerticalFieldOfView;
    const float viewAspect = camera->GetAspect();
    const float sensorAspect = sensorWidth / sensorHeight;
    // Centred aspect fill: the sensor image covers the view, the overhanging side is cut.
    glm::vec4 uv{0.f, 0.f, 1.f, 1.f};
    float fov = sensorFov;
    if (viewAspect > sensorAspect) {
        // The view is wider: full width, part of the height; the view then sees less vertically.
        const float keptHeight = sensorAspect / viewAspect;
        uv = {0.f, (1.f - keptHeight) * 0.5f, 1.f, keptHeight};
        const float halfFov = glm::radians(sensorFov) * 0.5f;
        fov = glm::degrees(2.f * std::atan(std::tan(halfFov) * keptHeight));
    } else {
        const float keptWidth = viewAspect / sensorAspect;
        uv = {(1.f - keptWidth) * 0.5f, 0.f, keptWidth, 1.f};
    }
    camera->BackgroundTarget = engine::Ref<render::RenderTarget>(&target);
    camera->BackgroundUvRect = uv;
    camera->FieldOfView = fov;
}

} // namespace xr
