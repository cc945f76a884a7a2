#pragma once
// web::WebViewMessage: a navigation to one of a view's registered URL schemes, handed to the
// app instead of being followed. "tessel://open/detail?id=3&name=a%20b" reads as scheme
// "tessel", path "open/detail", arguments {id: "3", name: "a b"}. The scheme is lower-cased
// (schemes are case-insensitive); the path keeps everything between "://" and the first "?"
// or "#" as written; argument names and values are percent-decoded, "+" stays as it is, a
// name without "=" has the value "", and a repeated name keeps its last value.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace web {

struct WebViewMessage {
    std::string RawMessage;  // the URL as the page navigated to it
    std::string Scheme;
    std::string Path;
    std::map<std::string, std::string> Args;

    // Nothing for text that has no "scheme:" prefix.
    static std::optional<WebViewMessage> Parse(std::string_view _url);
};

} // namespace web
