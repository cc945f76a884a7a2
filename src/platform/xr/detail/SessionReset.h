#pragma once
// Internal: what ARSession::Reset() clears, and whether the session lets trackables update. Trackable managers register a handler while they
// exist (Awake to OnDestroy) that drops all their trackables and reports them as removed.
// Handlers run in registration order. Main thread only.
#include <cstdint>
#include <functional>

namespace xr::detail {

uint64_t AddSessionResetHandler(std::function<void()> _handler);
void RemoveSessionResetHandler(uint64_t& _id);  // sets _id to 0
void RunSessionResetHandlers();

// Whether the world's trackables may update now. Without any session in this engine they
// may (tools and tests run managers on their own); once one exists only while it runs, and
// with _needsTracking (planes, point clouds) only while its tracking is not Limited.
bool SessionLetsTrackablesUpdate(bool _needsTracking);

} // namespace xr::detail
