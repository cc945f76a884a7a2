#pragma once
// Value types of the embedded web view (WebView.h): its frame, a script's result and a
// snapshot of the page.
#include <cstdint>
#include <string>
#include <vector>

namespace web {

// Screen pixels, origin at the screen's top-left corner (as the view overlays the frame).
struct WebViewFrame {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const WebViewFrame&, const WebViewFrame&) = default;
};

// The outcome of a script run in the page. ResultCode is "0" when it ran, and Data is its
// value as text (strings as they are, undefined and null as "", other values as JSON);
// otherwise ResultCode is a non-zero error code and Data the error's message.
struct JavaScriptResult {
    std::string Identifier;  // unique per call
    std::string ResultCode;
    std::string Data;
    bool Succeeded() const { return ResultCode == "0"; }
};

// The page's visible area: RGBA, 4 bytes a pixel, the top row first.
struct WebViewSnapshot {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgba;
};

// Where a show slides in from, or a hide slides out to.
enum class WebViewEdge { None, Top, Left, Bottom, Right };

} // namespace web
