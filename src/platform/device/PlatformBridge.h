#pragma once
// device::PlatformBridge: the phone-side services the app reaches through the platform's
// bridge: the album refresh (make a new file in the album visible to the gallery) and the
// share sheet. Calls return at once; whatever the phone then shows is not reported back.
// Every implementation records the requests it was given, in order.
// Implementations: DesktopBridge. Threading: main thread. Owned by the Device.
#include <string>
#include <string_view>
#include <vector>

namespace device {

enum class ShareKind { Text, Image, Video };
std::string_view ToString(ShareKind _kind); // "text", "image", "video"

struct BridgeRequest {
    enum class Action { RefreshAlbum, Share };
    Action What = Action::RefreshAlbum;
    ShareKind Kind = ShareKind::Text;  // Share only
    std::vector<std::string> Paths;    // the refreshed file, or the shared files
    std::string Text;                  // Share only
    std::string Title;                 // Share only: the chooser's title
};

class PlatformBridge {
public:
    virtual ~PlatformBridge() = default;
    PlatformBridge(const PlatformBridge&) = delete;
    PlatformBridge& operator=(const PlatformBridge&) = delete;

    virtual void RefreshAlbum(const std::string& _path) = 0;
    // Image and Video shares need at least one path (PreconditionError otherwise).
    virtual void Share(ShareKind _kind, const std::vector<std::string>& _paths, const std::string& _text,
                       const std::string& _title) = 0;

    const std::vector<BridgeRequest>& Requests() const { return requests; }

protected:
    PlatformBridge() = default;
    void Record(BridgeRequest _request) { requests.push_back(std::move(_request)); }

private:
    std::vector<BridgeRequest> requests;
};

} // namespace device
