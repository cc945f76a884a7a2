#pragma once
// device::UrlOpener: hands a URL to the system (external browser or the handling app).
// Open records every URL it is given, refuses an empty URL, one that starts with '-' (it
// would read as an option of the handler) and one with a NUL byte, then lets the
// implementation launch it. Implementations: XdgUrlOpener (desktop), RecordingUrlOpener
// (tests and headless runs). Threading: main thread. Owned by the Device.
#include <string>
#include <string_view>
#include <vector>

namespace device {

struct UrlRequest {
    std::string Url;
    bool Accepted = false; // passed the checks and the implementation took it
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // True when the URL was handed on.
    bool Open(std::string_view _url);
    const std::vector<UrlRequest>& Requests() const { return requests; }
    // The reason Open would refuse _url, or empty when it is acceptable.
    static std::string_view RefusalReason(std::string_view _url);

protected:
    UrlOpener() = default;
    virtual bool Launch(const std::string& _url) = 0;

private:
    std::vector<UrlRequest> requests;
};

} // namespace device
