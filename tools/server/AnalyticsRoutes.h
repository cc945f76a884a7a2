#pragma once
// AnalyticsRoutes: "/api/behavior", the usage-event form. Each request is one batch: its
// "event"/"event_value" pairs are stored in form order with the platform, device,
// project_id, the passport's user when the token is valid, and the time received. The
// events are committed before the reply is sent. Thread-safe.
#include <httplib.h>

#include "Faults.h"
#include "ServerContext.h"

namespace tessel_server {

class AnalyticsRoutes {
public:
    static void Register(httplib::Server& _server, const ServerContext& _context, Faults& _faults);
};

} // namespace tessel_server
