#include "pages/Helper.h"

#include "platform/device/Device.h"

namespace UI::RuntimeUI {

bool Helper::IsChinese() {
    const device::Device* phone = device::Device::Current();
    if (!phone) return false;
    const std::string& language = phone->SystemLanguage();
    return language == "Chinese" || language == "ChineseSimplified" || language == "ChineseTraditional";
}

} // namespace UI::RuntimeUI
