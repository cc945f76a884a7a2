#pragma once
// device::DesktopBridge: the bridge on the desktop. It records every request; the album
// needs no refresh here. With a file opener it also opens the first shared file (an
// image or a video) so a person at the desktop sees what would have been shared.
#include "platform/device/PlatformBridge.h"

namespace device {

class UrlOpener;

class DesktopBridge final : public PlatformBridge {
public:
    // _fileOpener: not owned, may be null (record only); must outlive the bridge.
    explicit DesktopBridge(UrlOpener* _fileOpener = nullptr);

    void RefreshAlbum(const std::string& _path) override;
    void Share(ShareKind _kind, const std::vector<std::string>& _paths, const std::string& _text,
               const std::string& _title) override;

private:
    UrlOpener* fileOpener;
};

} // namespace device
