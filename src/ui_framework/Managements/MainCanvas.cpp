/*
 * Starts the app from the first canvas component that awakes and closes its pages when that
 * component is disabled. Awake claims Root, stores the build version, settles the language and
 * permission, and opens the first page through the page manager. The language switch takes two
 * steps: ChooseLanguage leaves a locale name in pendingSwitch, and OnEnable starts the routine
 * that applies it.
 */
#include "ui_framework/Managements/MainCanvas.h"

#include <array>
#include <utility>
#include <string_view>

#include "platform/device/Device.h"
#include "platform/engine/Errors.h"
#include "ui_framework/Common/LocaleSettings.h"

namespace Kiln_UIFramework::Runtime::Managements {

namespace {

using LocaleSettings = UI::Kiln_UIFramework::Runtime::Common::LocaleSettings;

// Code is the short form kept in the store; Locale must equal an available locale's name exactly,
// as SwitchLanguage compares whole strings.
struct LanguageChoice {
    std::string_view Code;
    std::string_view Locale;
};
// Stored codes and the locales they switch to; the first is what Chinese systems get.
constexpr std::array<LanguageChoice, 2> kLanguages{{{"zh-cn", "Chinese (Simplified) (zh)"}, {"en", "English (en)"}}};
constexpr std::array<std::string_view, 3> kChineseSystems{"Chinese", "ChineseSimplified", "ChineseTraditional"};

device::Device& CurrentDevice() {
    device::Device* current = device::Device::Current();
    if (!current) throw engine::PreconditionError("MainCanvas: no current device to read the settings and the language from");
    return *current;
}

} // namespace

void MainCanvas::DescribeType(engine::TypeBuilder<MainCanvas>& _type) {
    _type.Field("RectTransform", &MainCanvas::RectTransform)
        .Field("BuildVersion", &MainCanvas::BuildVersion)
        .Field("NetworkingNotReachableToast", &MainCanvas::NetworkingNotReachableToast)
        .Field("NetworkingErrorInstance", &MainCanvas::NetworkingErrorInstance);
}

void MainCanvas::Awake() {
    if (!IsEnabled() || Root.Get()) return;
    // Fetched before Root is set, so a missing device throws without leaving a half-started root
    // behind.
    device::Device& phone = CurrentDevice();
    Root = this;
    device::KeyValueTable& store = phone.GetStore().App();
    store.SetInt("BuildVersion", BuildVersion);
    ChooseLanguage();
    RequestUserPermission();
    if (!RectTransform.Get()) RectTransform = dynamic_cast<engine::RectTransform*>(GetTransform());
    // The page root has to be set before AddPage, so that the first page has a place to go.
    PageManager().SetPageRoot(RectTransform.Get());
    const bool launchedBefore = store.GetString("FirstLaunched") == "true";
    // Not awaited: a failure is logged by the dropped task.
    PageManager().AddPage(launchedBefore ? Common::UILayerId::HomePage : Common::UILayerId::FeaturesPage);
}

void MainCanvas::ChooseLanguage() {
    device::Device& phone = CurrentDevice();
    device::KeyValueTable& store = phone.GetStore().App();
    const std::string stored = store.GetString("Language");
    if (stored.empty()) {
        bool chinese = false;
        for (auto system : kChineseSystems) chinese = chinese || phone.SystemLanguage() == system;
        const LanguageChoice& choice = chinese ? kLanguages[0] : kLanguages[1];
        pendingSwitch = std::string(choice.Locale);
        Language = std::string(choice.Code);
        store.SetString("Language", choice.Code);
        return;
    }
    // A stored "en" selects "English (en)", while a code outside the table, such as "fr", leaves
    // pendingSwitch empty and no switch is started. Language is not written on this path.
    for (const LanguageChoice& choice : kLanguages)
        if (stored == choice.Code) pendingSwitch = std::string(choice.Locale);
}

void MainCanvas::RequestUserPermission() {
    device::Permissions& permissions = CurrentDevice().GetPermissions();
    if (!permissions.HasUserAuthorizedPermission(StoragePermission)) permissions.RequestUserPermission(StoragePermission);
}

void MainCanvas::OnEnable() {
    // Routines need an enabled host, which the component becomes right after it awoke.
    if (auto locale = std::exchange(pendingSwitch, std::nullopt)) StartRoutine(LocaleSettings::SwitchLanguage(*locale));
}

void MainCanvas::OnDisable() {
    // A second canvas that never became the root must not close the pages of the one that did.
    if (Root.Get() != this) return;
    Root = nullptr;
    PageManager().SetPageRoot(nullptr);
    PageManager().ReleaseAll();
}

} // namespace Kiln_UIFramework::Runtime::Managements
