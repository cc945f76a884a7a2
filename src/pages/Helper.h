#pragma once
// Small static tests the pages share.

namespace UI::RuntimeUI {

class Helper {
public:
    // True when the device's system language is Chinese, Chinese (simplified) or Chinese
    // (traditional); false without a device.
    static bool IsChinese();
};

} // namespace UI::RuntimeUI
