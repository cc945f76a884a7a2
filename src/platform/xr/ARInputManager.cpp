#include "platform/xr/ARInputManager.h"

#include "platform/xr/detail/XRSupport.h"

namespace xr {

void ARInputManager::DescribeType(engine::TypeBuilder<ARInputManager>&) {}

XRInputSubsystem* ARInputManager::GetSubsystem() const {
    return subsystem && !subsystem->IsDestroyed() ? subsystem.get() : nullptr;
}

void ARInputManager::Awake() {
    if (detail::ProfileSupports(capability::Session)) subsystem = std::make_unique<XRInputSubsystem>();
}

void ARInputManager::OnEnable() {
    if (XRInputSubsystem* s = GetSubsystem()) s->Start();
}

void ARInputManager::OnDisable() {
    if (XRInputSubsystem* s = GetSubsystem()) s->Stop();
}

void ARInputManager::OnDestroy() {
    if (subsystem) subsystem->Destroy();
}

} // namespace xr
