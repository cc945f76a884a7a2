/*
 * Keeps the start and stop hooks paired, ignoring repeated calls, and refuses a start after
 * Destroy.
 */
#include "platform/xr/XRSubsystem.h"

namespace xr {

void XRSubsystem::Start() {
    if (running || destroyed) return;
    running = true;
    OnStart();
}

void XRSubsystem::Stop() {
    if (!running) return;
    running = false;
    OnStop();
}

void XRSubsystem::Destroy() {
    Stop();
    destroyed = true;
}

} // namespace xr
