/*
 * Stands in for the phone's sharing and album services by turning each call into a BridgeRequest
 * and passing it to Record. Share can also show the first file through the opener, if one was
 * given.
 */
#include "platform/device/DesktopBridge.h"

#include <filesystem>

#include "platform/device/UrlOpener.h"
#include "platform/engine/Errors.h"

namespace device {

std::string_view ToString(ShareKind _kind) {
    switch (_kind) {
    case ShareKind::Text: return "text";
    case ShareKind::Image: return "image";
    case ShareKind::Video: return "video";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

DesktopBridge::DesktopBridge(UrlOpener* _fileOpener) : fileOpener(_fileOpener) {}

void DesktopBridge::RefreshAlbum(const std::string& _path) {
    BridgeRequest request;
    request.What = BridgeRequest::Action::RefreshAlbum;
    request.Paths = {_path};
    Record(std::move(request));
}

void DesktopBridge::Share(ShareKind _kind, const std::vector<std::string>& _paths, const std::string& _text,
                          const std::string& _title) {
    // Refused before anything is recorded; the use of the first path further down relies on this
    // check.
    if (_kind != ShareKind::Text && _paths.empty())
        throw engine::PreconditionError("PlatformBridge::Share(" + std::string(ToString(_kind)) +
                                        ") needs the path of the file to share");
    BridgeRequest request;
    request.What = BridgeRequest::Action::Share;
    request.Kind = _kind;
    request.Paths = _paths;
    request.Text = _text;
    request.Title = _title;
    // Recorded before the opener is tried, so the request is kept whatever the opener does.
    Record(std::move(request));
    // An absolute path never starts with '-', so the opener takes it as a file, not an option.
    if (fileOpener && _kind != ShareKind::Text && !_paths.front().empty())
        fileOpener->Open(std::filesystem::absolute(_paths.front()).string());
}

} // namespace device
