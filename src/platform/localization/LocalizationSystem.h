#pragma once
// localization::LocalizationSystem: the available locales, the selected one and the texts
// of its string table. Engine::GetSubsystem<localization::LocalizationSystem>(), or
// LocalizationSystem::Current().
//
//   auto& texts = localization::LocalizationSystem::Current();
//   texts.Initialize();                                  // asynchronous, through the catalog
//   ... once texts.IsInitialized():
//   texts.SelectLocale("English (en)");
//   std::string title = texts.GetString("Empty.Title").value_or("");
//
// Initialisation loads the catalog's text asset "Locales" (the locale list, in order) and
// then every locale's string table, and completes in a later frame. Until then no locale is
// available and nothing is selected; afterwards the first locale is selected. A failure (no
// "Locales" in any registered catalog, a broken document, a missing table) still completes
// the initialisation: it is logged as "localization: <what>", and what could be loaded is
// used (a locale whose table failed has no texts). The text assets are released once read.
// SelectedLocaleChanged is raised on every selection made, also of the locale already
// selected. Threading: main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Event.h"
#include "platform/localization/Locale.h"
#include "platform/localization/StringTable.h"

namespace localization {

class LocalizationSystem : public engine::EngineSubsystem {
public:
    // The catalog key of the locale list.
    static constexpr std::string_view LocalesKey = "Locales";

    explicit LocalizationSystem(engine::Engine& _engine);
    ~LocalizationSystem() override;
    LocalizationSystem(const LocalizationSystem&) = delete;
    LocalizationSystem& operator=(const LocalizationSystem&) = delete;

    static LocalizationSystem& Current();  // of the current engine

    // Starts the initialisation on the first call; later calls do nothing.
    void Initialize();
    bool IsInitialized() const { return initialized; }
    // Runs _callback once initialised (at once when it is); starts the initialisation.
    void WhenInitialized(std::function<void()> _callback);

    const std::vector<Locale>& GetAvailableLocales() const { return locales; }
    const Locale* GetSelectedLocale() const;
    // Selects the available locale at _index (of GetAvailableLocales) and raises
    // SelectedLocaleChanged. PreconditionError when _index is out of range.
    void SetSelectedLocale(size_t _index);
    // Selects the last available locale whose name equals _name exactly; false (nothing
    // changed, nothing raised) when none does.
    bool SelectLocale(std::string_view _name);

    // The selected locale's text for _key, or none (no selection, or the table lacks it).
    std::optional<std::string> GetString(std::string_view _key) const;

    engine::Event<const Locale&> SelectedLocaleChanged;

private:
    void LoadTables();
    void Finish();

    engine::Engine& engine;
    std::vector<Locale> locales;
    std::vector<StringTable> tables;  // parallel to locales
    std::optional<size_t> selected;
    bool started = false;
    bool initialized = false;
    size_t pendingTables = 0;
    std::vector<std::function<void()>> waiting;
    // Catalog callbacks hold it weakly: they do nothing once the system is gone.
    std::shared_ptr<LocalizationSystem*> self;
};

} // namespace localization
