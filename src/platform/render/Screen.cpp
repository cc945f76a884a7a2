/*
 * Returns the current device's screen facts by reference, or a static default that outlives the
 * call.
 */
#include "platform/render/Screen.h"

#include "platform/device/Device.h"

namespace render {

const device::ScreenFacts& Screen::Facts() {
    static const device::ScreenFacts defaults{};
    if (const device::Device* current = device::Device::Current()) return current->GetProfile().Screen;
    return defaults;
}

} // namespace render
