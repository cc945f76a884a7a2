#include "platform/device/UrlOpener.h"

#include "platform/engine/Log.h"

namespace device {

std::string_view UrlOpener::RefusalReason(std::string_view _url) {
    if (_url.empty()) return "the URL is empty";
    if (_url.front() == '-') return "the URL starts with '-'";
    if (_url.find('\0') != std::string_view::npos) return "the URL contains a NUL byte";
    return {};
}

bool UrlOpener::Open(std::string_view _url) {
    UrlRequest& request = requests.emplace_back(UrlRequest{std::string(_url), false});
    // The URL itself stays out of the log: it may carry a user's token.
    if (const std::string_view reason = RefusalReason(_url); !reason.empty()) {
        engine::Log::Warning("OpenURL refused: " + std::string(reason));
        return false;
    }
    const std::string url = request.Url; // Launch may not keep a reference into the list
    const bool accepted = Launch(url);
    requests.back().Accepted = accepted;
    return accepted;
}

} // namespace device
