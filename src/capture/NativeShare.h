#pragma once
// RecordCapture::Runtime::NativeShare: hands a text, an image or a video to the phone's share
// sheet (the phone-side class "NativeShare", methods "shareText", "shareImage", "shareVideo",
// with the current activity) through the current device's platform bridge. The one-argument
// forms use the default chooser titles. Main thread; needs a current device.
#include <string>
#include <string_view>

#include "platform/device/PlatformBridge.h"

namespace RecordCapture::Runtime {

class NativeShare {
public:
    static constexpr const char* ANDROID_CLASS = "NativeShare";

    struct Operation {
        device::ShareKind Kind;
        std::string_view Method;        // the phone-side method
        std::string_view DefaultTitle;
    };
    static const Operation& OperationOf(device::ShareKind _kind);

    static NativeShare& getInstance();

    void ShareText(const std::string& _info);
    void ShareText(const std::string& _title, const std::string& _info);
    void ShareImage(const std::string& _path);
    void ShareImage(const std::string& _title, const std::string& _path);
    void ShareVideo(const std::string& _path);
    void ShareVideo(const std::string& _title, const std::string& _path);

private:
    NativeShare() = default;
    void Share(device::ShareKind _kind, const std::string& _title, const std::string& _argument);
};

} // namespace RecordCapture::Runtime
