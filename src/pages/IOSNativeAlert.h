#pragma once
// IOSNativeAlert: the native alert of the phone platform layer; nothing uses it yet.

namespace Plugins::iOS {

class IOSNativeAlert {
public:
    IOSNativeAlert() = default;
};

} // namespace Plugins::iOS
