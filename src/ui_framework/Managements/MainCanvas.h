#pragma once
// MainCanvas: the root component on the canvas object. The first one to awake (enabled,
// while no root is set) becomes Root and starts the app: it stores BuildVersion under
// "BuildVersion", chooses the language (a stored "Language" of "zh-cn" or "en", or from the
// device's system language when none is stored: any Chinese gives "zh-cn" and
// "Chinese (Simplified) (zh)", anything else "en" and "English (en)", stored and kept in
// Language), asks for the storage permission when it is not granted (not awaited), makes
// RectTransform the page manager's page root and opens the first page: HomePage when the
// stored "FirstLaunched" is exactly "true", else FeaturesPage. When the root is disabled it
// clears Root and the page root and releases every page. A component that is not the root
// does nothing either way.
// Needs the current device (PreconditionError without one). Main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace Kiln_UIFramework::Runtime::Managements {

class MainCanvas : public engine::Behaviour {
    TESSEL_COMPONENT(MainCanvas)
public:
    static constexpr const char* StoragePermission = "android.permission.WRITE_EXTERNAL_STORAGE";

    static inline engine::Ref<MainCanvas> Root;
    // The code chosen at start-up when none was stored ("zh-cn" or "en").
    static inline std::string Language;

    // Where pages and script-made elements go; the own rectangle when the scene assigns none.
    engine::Ref<engine::RectTransform> RectTransform;
    std::int32_t BuildVersion = 0;
    engine::Ref<engine::SceneObject> NetworkingNotReachableToast;
    engine::Ref<engine::SceneObject> NetworkingErrorInstance;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void RequestUserPermission();

    // The manager the root drives: the main one unless set (tests use their own).
    static void SetPageManager(UILayerManager* _manager) { pageManager = _manager; }
    static UILayerManager& PageManager() { return pageManager ? *pageManager : UILayerManager::GetMainUiManager(); }

private:
    void ChooseLanguage();

    // The locale chosen while awaking, switched to once enabled.
    std::optional<std::string> pendingSwitch;

    static inline UILayerManager* pageManager = nullptr;
};

} // namespace Kiln_UIFramework::Runtime::Managements
