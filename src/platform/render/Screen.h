#pragma once
// render::Screen: the size, density and safe area of the simulated phone's screen, read from
// the current device profile (device::Device::Current()->GetProfile().Screen), or the default
// phone's when no device is installed. Pixels, origin at the bottom-left corner. Any thread
// (the profile is a plain value).
#include "platform/device/DeviceProfile.h"

namespace render {

class Screen {
public:
    static const device::ScreenFacts& Facts();
    static int Width() { return Facts().Width; }
    static int Height() { return Facts().Height; }
    static float Dpi() { return Facts().Dpi; }
    static device::ScreenRect SafeArea() { return Facts().SafeArea; }
};

} // namespace render
