/*
 * Starts a camera subsystem, holds the shared sensor and raises an event per manager step while
 * enabled. Image requests go through the same subsystem and are refused unless it runs, supports
 * images and the component is active. Awake must have filled the slot before OnEnable, which
 * otherwise leaves everything untouched.
 */
#include "platform/xr/ARCameraManager.h"

#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/xr/XRSimulation.h"
#include "platform/xr/detail/CpuImageFrame.h"
#include "platform/xr/detail/XRSupport.h"

namespace xr {

void ARCameraManager::DescribeType(engine::TypeBuilder<ARCameraManager>&) {}

XRCameraSubsystem* ARCameraManager::GetSubsystem() const {
    return subsystem.Get();
}

void ARCameraManager::Awake() {
    if (detail::ProfileSupports(capability::Session))
        subsystem.Create(detail::ProfileSupports(capability::CameraImage));
}

void ARCameraManager::OnEnable() {
    XRCameraSubsystem* camera = GetSubsystem();
    if (!camera) return;
    camera->Start();
    XRSimulation& simulation = XRSimulation::Current();
    simulation.AcquireSensor();
    // Pairs the acquire with one release: it stays false when OnEnable returned early, so
    // OnDisable gives back only what was taken.
    holdsSensor = true;
    stepId = simulation.AddStep(XRSimulation::StepOrder::Manager, [this] {
        // Checked again at each step, because callers can stop the subsystem through GetSubsystem
        // while the component stays enabled.
        if (GetSubsystem() && GetSubsystem()->IsRunning())
            frameReceived(ARCameraFrameEventArgs{engine::Engine::Current().GetClock().FrameCount()});
    });
}

void ARCameraManager::OnDisable() {
    if (XRCameraSubsystem* camera = GetSubsystem()) camera->Stop();
    detail::RemoveStep(stepId);
    // Find, not Current: at engine shut-down the simulation may be gone or never made.
    if (XRSimulation* simulation = detail::FindSimulation(); simulation && holdsSensor) simulation->ReleaseSensor();
    holdsSensor = false;
}

void ARCameraManager::OnDestroy() {
    subsystem.Destroy();
}

bool ARCameraManager::TryAcquireLatestCpuImage(XRCpuImage& _image) {
    XRCameraSubsystem* camera = GetSubsystem();
    if (!camera || !camera->IsRunning() || !camera->SupportsCameraImage() || !IsActiveAndEnabled()) return false;
    XRSimulation& simulation = XRSimulation::Current();
    // Frame number 0 means nothing has been drawn yet, so the target holds no image to hand out.
    if (simulation.GetSensorFrame() == 0) return false;
    render::RenderTarget& target = simulation.GetSensorTarget();
    auto frame = std::make_shared<detail::CpuImageFrame>();
    frame->Target = engine::Ref<render::RenderTarget>(&target);
    frame->Width = target.Width();
    frame->Height = target.Height();
    frame->Frame = simulation.GetSensorFrame();
    _image = XRCpuImage(std::move(frame));
    return true;
}

} // namespace xr
