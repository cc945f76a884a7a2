/*
 * Runs a language change as a coroutine that can span several frames before listeners hear of it.
 */
#include "ui_framework/Common/LocaleSettings.h"

#include "platform/localization/LocalizationSystem.h"

namespace UI::Kiln_UIFramework::Runtime::Common {

// The name is taken by value because the coroutine must own it while suspended.
engine::Routine LocaleSettings::SwitchLanguage(std::string _targetLanguage) {
    auto& texts = localization::LocalizationSystem::Current();
    texts.Initialize();
    if (!texts.IsInitialized()) co_await engine::WaitUntil{[&texts] { return texts.IsInitialized(); }};
    const auto& locales = texts.GetAvailableLocales();
    for (size_t i = 0; i < locales.size(); ++i)
        if (locales[i].Name == _targetLanguage) texts.SetSelectedLocale(i);
    OnChangedLanguage();
}

} // namespace UI::Kiln_UIFramework::Runtime::Common
