#pragma once
// xr::ARSession: the AR session component. One per app; the process-wide state and its
// change event are static, as apps read them without a reference to the component.
// Awake checks availability (None -> CheckingAvailability -> Ready, or Unsupported when the
// profile has no "ar" capability; no subsystem then). While enabled the session runs:
// Ready -> SessionInitializing -> SessionTracking on the next AR frame steps. Disabling
// stops it (back to Ready); Reset() drops every trackable of every manager and starts
// tracking again. Main thread only.
#include <cstdint>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/xr/XRSubsystem.h"

namespace xr {

enum class ARSessionState : int32_t {
    None = 0,
    Unsupported = 1,
    CheckingAvailability = 2,
    NeedsInstall = 3,
    Installing = 4,
    Ready = 5,
    SessionInitializing = 6,
    SessionTracking = 7,
};

struct ARSessionStateChangedEventArgs {
    ARSessionState State = ARSessionState::None;
};

class XRSessionSubsystem final : public XRSubsystem {};

class ARSession : public engine::Behaviour {
    TESSEL_COMPONENT(ARSession)
public:
    static ARSessionState GetState() { return state; }
    static engine::Event<ARSessionStateChangedEventArgs> stateChanged;

    XRSessionSubsystem* GetSubsystem() const;
    void Reset();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    static void SetState(ARSessionState _state);
    void Step();
    static ARSessionState state;
    SubsystemSlot<XRSessionSubsystem> subsystem;
    uint64_t stepId = 0;
};

} // namespace xr
