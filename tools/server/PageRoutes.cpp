#include "PageRoutes.h"

#include <string_view>

namespace tessel_server {

namespace {

struct Page {
    std::string_view Name;
    std::string_view Html;
};

// The colour and the function are what the browser tests look for.
constexpr std::string_view HelloPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Tessel test page</title>
<style>html,body{margin:0;height:100%;background:#1e90ff;color:#fff;font:32px sans-serif}
h1{margin:0;padding:24px}</style>
<script>function pageAnswer(x) { return "answer:" + x; }</script></head>
<body><h1>Tessel test page</h1></body></html>
)";

// The target is read by the page itself (never written into it by the server) and must be
// one of the app's two schemes, so the page cannot be used to send a browser elsewhere.
constexpr std::string_view NavigatePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Tessel navigate</title></head>
<body><p id="state">loading</p>
<script>
window.addEventListener("load", function () {
  var to = new URLSearchParams(location.search).get("to") || "";
  var state = document.getElementById("state");
  if (!/^(tessel|operate):/i.test(to)) { state.textContent = "refused"; return; }
  state.textContent = "navigating";
  setTimeout(function () { location.href = to; }, 50);
});
</script></body></html>
)";

constexpr Page Pages[] = {
    {"hello", HelloPage},
    {"navigate", NavigatePage},
};

} // namespace

void PageRoutes::Register(httplib::Server& _server) {
    for (const Page& page : Pages) {
        _server.Get("/pages/" + std::string(page.Name), [html = page.Html](const httplib::Request&, httplib::Response& _response) {
            _response.set_header("Cache-Control", "no-cache");
            _response.set_content(std::string(html), "text/html; charset=utf-8");
        });
    }
}

} // namespace tessel_server
