#pragma once
// Small helpers the pages share.

namespace device {
class KeyValueTable;
}
namespace Kiln_UIFramework::Runtime::Managements {
class UILayerManager;
}

namespace UI::RuntimeUI {

class Helper {
public:
    // True when the device's system language is Chinese, Chinese (simplified) or Chinese
    // (traditional); false without a device.
    static bool IsChinese();
    // The app's key/value table of the current device, or null without one.
    static device::KeyValueTable* AppStore();
    // _chosen, or the app's single page manager when none is chosen (pages' `pages` member).
    static ::Kiln_UIFramework::Runtime::Managements::UILayerManager& Pages(::Kiln_UIFramework::Runtime::Managements::UILayerManager* _chosen);
};

} // namespace UI::RuntimeUI
