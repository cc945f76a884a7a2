#pragma once
// LocaleSettings: switches the interface language by locale name and tells interested pages.
//
//   host->StartRoutine(LocaleSettings::SwitchLanguage("English (en)"));
//   LocaleSettings::OnChangedLanguage.Add(*page, [] { ... });
//
// SwitchLanguage waits until the localization system has initialised (starting it when
// nobody has), selects every available locale whose name equals the target exactly, in
// order (the last stays selected; none matching leaves the selection), and then raises
// OnChangedLanguage, also when nothing matched. Main thread; the routine's host runs it.
#include <string>

#include "platform/engine/Event.h"
#include "platform/engine/Routine.h"

namespace UI::Kiln_UIFramework::Runtime::Common {

class LocaleSettings {
public:
    LocaleSettings() = delete;

    static inline engine::Event<> OnChangedLanguage;

    static engine::Routine SwitchLanguage(std::string _targetLanguage);
};

} // namespace UI::Kiln_UIFramework::Runtime::Common
