/*
 * Shares text or files through the current device's bridge. The public methods all end in Share;
 * the forms without a title first take the default one from the operations table.
 */
#include "capture/NativeShare.h"

#include <array>

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"

namespace RecordCapture::Runtime {

namespace {
constexpr std::array<NativeShare::Operation, 3> Operations{{
    {device::ShareKind::Text, "shareText", "分享文字"},
    {device::ShareKind::Image, "shareImage", "分享图片"},
    {device::ShareKind::Video, "shareVideo", "分享视频"},
}};
} // namespace

// Searches by kind, so the table's order does not matter. The reference points into a static table
// and stays valid; a kind without an entry throws.
const NativeShare::Operation& NativeShare::OperationOf(device::ShareKind _kind) {
    for (const Operation& operation : Operations)
        if (operation.Kind == _kind) return operation;
    throw engine::PreconditionError("NativeShare: no share operation for kind " + std::string(device::ToString(_kind)));
}

NativeShare& NativeShare::getInstance() {
    static NativeShare instance;
    return instance;
}

void NativeShare::Share(device::ShareKind _kind, const std::string& _title, const std::string& _argument) {
    device::Device* phone = device::Device::Current();
    if (!phone) throw engine::PreconditionError("NativeShare needs a current device (device::Device::SetCurrent)");
    // Text travels in the bridge's text argument with no paths; an image or video travels as a
    // list of one path with empty text.
    if (_kind == device::ShareKind::Text)
        phone->GetBridge().Share(_kind, {}, _argument, _title);
    else
        phone->GetBridge().Share(_kind, {_argument}, {}, _title);
}

// ShareText("hi") becomes ShareText("分享文字", "hi"). The title needs an explicit std::string,
// because a string_view does not convert to one implicitly.
void NativeShare::ShareText(const std::string& _info) { ShareText(std::string(OperationOf(device::ShareKind::Text).DefaultTitle), _info); }
void NativeShare::ShareText(const std::string& _title, const std::string& _info) { Share(device::ShareKind::Text, _title, _info); }
void NativeShare::ShareImage(const std::string& _path) { ShareImage(std::string(OperationOf(device::ShareKind::Image).DefaultTitle), _path); }
void NativeShare::ShareImage(const std::string& _title, const std::string& _path) { Share(device::ShareKind::Image, _title, _path); }
void NativeShare::ShareVideo(const std::string& _path) { ShareVideo(std::string(OperationOf(device::ShareKind::Video).DefaultTitle), _path); }
void NativeShare::ShareVideo(const std::string& _title, const std::string& _path) { Share(device::ShareKind::Video, _title, _path); }

} // namespace RecordCapture::Runtime
