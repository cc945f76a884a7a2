#pragma once
// Small helpers the pages share.
#include <memory>

#include "platform/engine/Ref.h"

namespace engine {
class RectTransform;
class SceneObject;
}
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

    // Whether work started for a page may still touch it: the page clears (or replaces) the
    // flag it handed out when it is destroyed (or emptied).
    static bool Live(const std::weak_ptr<bool>& _watch);
    // Shows or hides the object when it still exists.
    static void SetShown(const engine::Ref<engine::SceneObject>& _object, bool _shown);
    // Under _parent at scale 1 and local position 0; with _fill also with no size offset.
    static void PlaceUnder(engine::SceneObject& _object, engine::RectTransform& _parent, bool _fill);
    // Destroys an instance finished for a page that was destroyed or emptied meanwhile.
    static void DropStale(const engine::Ref<engine::SceneObject>& _instance);
};

} // namespace UI::RuntimeUI
