#include "pages/Helper.h"

#include "platform/device/Device.h"
#include "ui_framework/Managements/UILayerManager.h"

namespace UI::RuntimeUI {

bool Helper::IsChinese() {
    const device::Device* phone = device::Device::Current();
    if (!phone) return false;
    const std::string& language = phone->SystemLanguage();
    return language == "Chinese" || language == "ChineseSimplified" || language == "ChineseTraditional";
}

device::KeyValueTable* Helper::AppStore() {
    device::Device* phone = device::Device::Current();
    return phone ? &phone->GetStore().App() : nullptr;
}

::Kiln_UIFramework::Runtime::Managements::UILayerManager& Helper::Pages(::Kiln_UIFramework::Runtime::Managements::UILayerManager* _chosen) {
    return _chosen ? *_chosen : ::Kiln_UIFramework::Runtime::Managements::UILayerManager::GetMainUiManager();
}

} // namespace UI::RuntimeUI
