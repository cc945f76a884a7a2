#pragma once
// ApiRoutes: the product API — "/api/login", "/api/getAd", "/api/projectList",
// "/api/getProjectDetail", "/api/version", "/api/recognizeProject" — answering in the
// {code, msg, data} envelope with the records the viewer decodes. Texts come in the
// language asked for ("zh-cn" or "en"). The "passport" header may be empty (the viewer
// before its first sign-in); a non-empty one that is not a valid token of ours is refused
// with code 40100. Handlers are thread-safe.
#include <httplib.h>

#include "Faults.h"
#include "ServerContext.h"

namespace tessel_server {

class ApiRoutes {
public:
    static void Register(httplib::Server& _server, const ServerContext& _context, Faults& _faults);
};

} // namespace tessel_server
