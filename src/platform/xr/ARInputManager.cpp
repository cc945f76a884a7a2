/*
 * Ties an input subsystem to the component's life: created in Awake if the profile supports
 * sessions, started and stopped with enabling, and destroyed at the end; an empty slot makes
 * enabling do nothing.
 */
#include "platform/xr/ARInputManager.h"

#include "platform/xr/detail/XRSupport.h"

namespace xr {

void ARInputManager::DescribeType(engine::TypeBuilder<ARInputManager>&) {}

XRInputSubsystem* ARInputManager::GetSubsystem() const {
    return subsystem.Get();
}

void ARInputManager::Awake() {
    if (detail::ProfileSupports(capability::Session)) subsystem.Create();
}

void ARInputManager::OnEnable() {
    if (XRInputSubsystem* s = GetSubsystem()) s->Start();
}

void ARInputManager::OnDisable() {
    if (XRInputSubsystem* s = GetSubsystem()) s->Stop();
}

void ARInputManager::OnDestroy() {
    subsystem.Destroy();
}

} // namespace xr
