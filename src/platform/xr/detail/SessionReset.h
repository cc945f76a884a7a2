#pragma once
// Internal: what ARSession::Reset() clears. Trackable managers register a handler while they
// exist (Awake to OnDestroy) that drops all their trackables and reports them as removed.
// Handlers run in registration order. Main thread only.
#include <cstdint>
#include <functional>

namespace xr::detail {

uint64_t AddSessionResetHandler(std::function<void()> _handler);
void RemoveSessionResetHandler(uint64_t& _id);  // sets _id to 0
void RunSessionResetHandlers();

} // namespace xr::detail
