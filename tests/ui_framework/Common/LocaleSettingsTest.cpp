/*
 * Runs the language switch as a routine and checks both the locale it selects and the texts that
 * follow it. The string tables load from the built-in catalog over later frames, so a switch
 * finishes only after stepping, and OnChangedLanguage marks its end. The fixture counts these
 * events in a shared counter, and Switch steps until that counter grows. The last test adds a
 * panel made from a template to see the localized labels change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/localization/LocalizationSystem.h"
#include "platform/ui/LocalizedText.h"
#include "platform/ui/Text.h"
#include "ui_framework/Common/LocaleSettings.h"
#include "ui_framework/support/PageTestSupport.h"

namespace {

using UI::Kiln_UIFramework::Runtime::Common::LocaleSettings;

// A panel with two localized texts from the built-in tables; the second starts inactive.
const std::string kLabelsTemplate = R"({"format": "tessel-template", "version": 1, "root": {
  "name": "Labels", "rectTransform": {"sizeDelta": {"x": 1080, "y": 400}},
  "children": [
    {"name": "Title", "rectTransform": {"sizeDelta": {"x": 1000, "y": 100}},
     "components": [{"type": "Text", "fields": {"Text": "?"}}, {"type": "LocalizedText", "fields": {"Key": "Empty.Title"}}]},
    {"name": "Back", "active": false, "rectTransform": {"sizeDelta": {"x": 300, "y": 100}},
     "components": [{"type": "Text", "fields": {"Text": "?"}}, {"type": "LocalizedText", "fields": {"Key": "Common.Back"}}]}]}})";

class LocaleSettingsTest : public tessel_test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Brings in the string tables; without it a switch would have no locales to wait for.
        auto builtin = system.AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
        ASSERT_TRUE(builtin) << builtin.Error();
        AddTemplateCatalog("Labels", "labels", "Labels.template.json", kLabelsTemplate);
        host = canvasObject->AddComponent<tessel_test::JournalPage>();
        LocaleSettings::OnChangedLanguage.Add(*canvasObject, [this] { ++changes; });
    }
    // The event is static and its handler captures this fixture, so it must be emptied before the
    // fixture goes away.
    void TearDown() override { LocaleSettings::OnChangedLanguage.Clear(); }

    // Runs the switch on the canvas object and steps until it raised the event.
    void Switch(const std::string& _locale) {
        // Compares with the count at entry and not with a fixed number, so the helper works for
        // repeated switches in one test.
        const int before = changes;
        host->StartRoutine(LocaleSettings::SwitchLanguage(_locale));
        ASSERT_TRUE(StepUntil([&] { return changes > before; })) << "the switch to " << _locale << " never completed";
    }
    // Returns a readable marker when nothing is selected, so a failed comparison prints it and no
    // null locale is dereferenced.
    std::string Selected() const {
        const auto* locale = texts.GetSelectedLocale();
        return locale ? locale->Name : "(none)";
    }

    localization::LocalizationSystem& texts = engine.GetSubsystem<localization::LocalizationSystem>();
    tessel_test::JournalPage* host = nullptr;  // runs the switches
    int changes = 0;
};

TEST_F(LocaleSettingsTest, TheSwitchWaitsForTheTablesThenSelectsByExactName) {
    // Started directly and not through Switch, because the next two checks need the state before
    // any frame has been stepped.
    host->StartRoutine(LocaleSettings::SwitchLanguage("English (en)"));
    EXPECT_FALSE(texts.IsInitialized());  // the tables come from the catalog in later frames
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(StepUntil([&] { return changes == 1; }));
    EXPECT_EQ(Selected(), "English (en)");
    EXPECT_EQ(texts.GetString("Common.Back"), "Back");

    Switch("Chinese (Simplified) (zh)");
    EXPECT_EQ(texts.GetString("Common.Back"), "返回");
    EXPECT_EQ(log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning), 0u);
}

TEST_F(LocaleSettingsTest, AnUnknownNameLeavesTheSelectionAndStillRaisesTheEvent) {
    Switch("English (en)");
    // One name that is not in the tables, one that differs only in case, one that is only the
    // beginning of a real name, and the empty name: each must miss, since the match is exact.
    for (const char* name : {"French (fr)", "english (en)", "English", ""}) {
        SCOPED_TRACE(name);
        const int before = changes;
        Switch(name);
        // Switch waits for at least one event; this check also rules out a second one.
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(Selected(), "English (en)");
    }
}

TEST_F(LocaleSettingsTest, ASwitchUpdatesEveryLocalizedTextOnScreen) {
    auto instance = system.InstantiateAsync("Labels", root, false, true);
    Wait(instance);
    ASSERT_EQ(instance.Status(), catalog::OperationStatus::Succeeded) << instance.OperationException();
    engine::SceneObject* labels = instance.Result().Get();
    auto* title = labels->GetTransform()->Find("Title")->GetSceneObject()->GetComponent<ui::Text>();
    auto* backObject = labels->GetTransform()->Find("Back")->GetSceneObject();
    auto* back = backObject->GetComponent<ui::Text>();

    // Enabled before the tables exist: the text follows once they are loaded (the first locale).
    ASSERT_TRUE(StepUntil([&] { return title->GetText() != "?"; }));
    // No switch has been made yet, so Chinese comes from the default selection.
    EXPECT_EQ(title->GetText(), "这里还没有内容");

    Switch("English (en)");
    EXPECT_EQ(title->GetText(), "Nothing here yet");
    EXPECT_EQ(back->GetText(), "?");  // off screen
    // Activation alone fetches the string in the current locale: the text is right at once, with
    // no frame stepped and no further switch.
    backObject->SetActive(true);
    EXPECT_EQ(back->GetText(), "Back");

    Switch("Chinese (Simplified) (zh)");
    EXPECT_EQ(title->GetText(), "这里还没有内容");
    // Now that the label is active, it follows the event just as the title does.
    EXPECT_EQ(back->GetText(), "返回");
    // The switched text is what the toolkit lays out and draws.
    EXPECT_EQ(back->GetLayout().VisibleCharacterCount, 2u);
    system.ReleaseInstance(labels);
}

} // namespace
