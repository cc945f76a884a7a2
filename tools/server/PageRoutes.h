#pragma once
// PageRoutes: small built-in web pages under "/pages/NAME" for trying the app's embedded
// browser against this server: "hello" (a coloured page with a script function) and
// "navigate" (goes on to the "tessel" or "operate" address in its query parameter "to" once
// it has loaded; any other target is refused on the page). Fixed texts; thread-safe.
#include <httplib.h>

namespace tessel_server {

class PageRoutes {
public:
    static void Register(httplib::Server& _server);
};

} // namespace tessel_server
