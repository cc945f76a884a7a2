/*
 * Loads the locale list and then the string tables, and serves texts from the table of the
 * selected locale. Control runs through catalog callbacks: Initialize requests the list, its
 * completion calls LoadTables, and the last table to complete calls Finish, which also ends the
 * failure paths. Locales and tables share one index, which is also what the selection stores.
 */
#include "platform/localization/LocalizationSystem.h"

#include <utility>

#include "platform/catalog/Asset.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"

namespace localization {

namespace {

using TextHandle = catalog::OperationHandle<engine::Ref<catalog::TextAsset>>;

// The text of a succeeded load, the asset released (the text is copied out), or the failure.
engine::Result<std::string> TakeText(const TextHandle& _handle) {
    if (_handle.Status() != catalog::OperationStatus::Succeeded)
        return engine::Result<std::string>::Failure(_handle.OperationException());
    std::string text;
    // The text is copied before Release because it belongs to the asset. A success without an
    // asset gives an empty text, which the parsers refuse as invalid JSON.
    if (catalog::TextAsset* asset = _handle.Result().Get()) text = std::string(asset->GetText());
    _handle.Release();
    return engine::Result<std::string>::Success(std::move(text));
}

} // namespace

LocalizationSystem::LocalizationSystem(engine::Engine& _engine)
    : engine(_engine), self(std::make_shared<LocalizationSystem*>(this)) {}

LocalizationSystem::~LocalizationSystem() { *self = nullptr; }

LocalizationSystem& LocalizationSystem::Current() {
    return engine::Engine::Current().GetSubsystem<LocalizationSystem>();
}

void LocalizationSystem::Initialize() {
    if (started) return;
    // Set before the request and never cleared, so a failed initialisation is not tried again.
    started = true;
    std::weak_ptr<LocalizationSystem*> weak = self;
    auto& catalogs = engine.GetSubsystem<catalog::CatalogSystem>();
    catalogs.LoadAssetAsync<catalog::TextAsset>(std::string(LocalesKey)).Completed([weak](const TextHandle& _handle) {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        LocalizationSystem& system = **alive;
        auto text = TakeText(_handle);
        if (!text) {
            engine::Log::Error("localization: " + text.Error());
            system.Finish();
            return;
        }
        auto parsed = ParseLocales(text.Value(), "Locales");
        if (!parsed) {
            engine::Log::Error("localization: " + parsed.Error());
            system.Finish();
            return;
        }
        system.locales = std::move(parsed).Value();
        system.LoadTables();
    });
}

void LocalizationSystem::LoadTables() {
    // Each locale gets an empty table up front, so loads can complete in any order and a failed
    // one leaves its slot empty.
    tables.assign(locales.size(), StringTable{});
    // The full count is set before the first request, so an early completion cannot reach zero
    // while others are still to be requested. With three locales it goes 3, 2, 1, 0, and failures
    // count down too.
    pendingTables = locales.size();
    // Without locales no completion would ever run, so the initialisation has to end here.
    if (pendingTables == 0) {
        Finish();
        return;
    }
    std::weak_ptr<LocalizationSystem*> weak = self;
    auto& catalogs = engine.GetSubsystem<catalog::CatalogSystem>();
    for (size_t i = 0; i < locales.size(); ++i) {
        catalogs.LoadAssetAsync<catalog::TextAsset>(locales[i].Table).Completed([weak, i](const TextHandle& _handle) {
            auto alive = weak.lock();
            if (!alive || !*alive) return;
            LocalizationSystem& system = **alive;
            const Locale& locale = system.locales[i];
            auto text = TakeText(_handle);
            auto table = text ? StringTable::Parse(text.Value(), locale.Table) : engine::Result<StringTable>::Failure(text.Error());
            if (table) system.tables[i] = std::move(table).Value();
            else engine::Log::Error("localization: the table of '" + locale.Name + "': " + table.Error());
            if (--system.pendingTables == 0) system.Finish();
        });
    }
}

void LocalizationSystem::Finish() {
    initialized = true;
    if (!locales.empty()) selected = 0;
    // The state is final before the callbacks run, so they can read texts. Emptying the list first
    // keeps the loop intact: a callback that calls WhenInitialized again is run at once instead of
    // being queued.
    auto callbacks = std::exchange(waiting, {});
    for (auto& callback : callbacks) callback();
}

void LocalizationSystem::WhenInitialized(std::function<void()> _callback) {
    if (!_callback) return;
    if (initialized) {
        _callback();
        return;
    }
    // Queued before Initialize, so the callback is in the list however soon loading ends.
    waiting.push_back(std::move(_callback));
    Initialize();
}

const Locale* LocalizationSystem::GetSelectedLocale() const { return selected ? &locales[*selected] : nullptr; }

void LocalizationSystem::SetSelectedLocale(size_t _index) {
    if (_index >= locales.size())
        throw engine::PreconditionError("LocalizationSystem.SetSelectedLocale: index " + std::to_string(_index) +
                                        " with " + std::to_string(locales.size()) + " available locale(s)");
    // Stored before the event is raised, so a handler that calls GetString already reads the new
    // table.
    selected = _index;
    SelectedLocaleChanged(locales[_index]);
}

bool LocalizationSystem::SelectLocale(std::string_view _name) {
    std::optional<size_t> match;
    for (size_t i = 0; i < locales.size(); ++i)
        if (locales[i].Name == _name) match = i;
    if (!match) return false;
    SetSelectedLocale(*match);
    return true;
}

std::optional<std::string> LocalizationSystem::GetString(std::string_view _key) const {
    if (!selected) return std::nullopt;
    return tables[*selected].Find(_key);
}

} // namespace localization
