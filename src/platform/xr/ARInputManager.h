#pragma once
// xr::ARInputManager: keeps the device-pose input running while enabled (the pose drivers
// read it). With it disabled, or absent from the scene, pose drivers still follow the device:
// the simulated phone's pose is always available; the component only owns the subsystem.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/xr/XRSubsystem.h"

namespace xr {

class XRInputSubsystem final : public XRSubsystem {};

class ARInputManager : public engine::Behaviour {
    TESSEL_COMPONENT(ARInputManager)
public:
    XRInputSubsystem* GetSubsystem() const;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    SubsystemSlot<XRInputSubsystem> subsystem;
};

} // namespace xr
