#pragma once
// ui::LocalizedText: shows the selected locale's text for Key in a toolkit text (Target, or
// the Text on its own object). It sets the text when it is enabled (once the localization
// system has initialised; enabling starts that) and on every locale selection while it is
// enabled, so a text that was off screen during a switch is right when it comes back. A key
// the selected table lacks leaves the text as it is. Template fields "Key", "Target".
// Main thread.
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/localization/Locale.h"
#include "platform/ui/Text.h"

namespace ui {

class LocalizedText : public engine::Behaviour {
    TESSEL_COMPONENT(LocalizedText)
public:
    std::string Key;
    engine::Ref<Text> Target;

    void OnEnable() override;
    void OnDisable() override;
    // Sets the target's text from the selected locale's table.
    void Refresh();

private:
    void OnLocaleChanged(const localization::Locale& _locale);
};

} // namespace ui
