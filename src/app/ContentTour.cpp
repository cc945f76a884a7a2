/*
 * Takes one experience from catalog to running script and records in a ContentTourReport how far
 * it got. Downloader events drive the middle part: the finished event starts the LoadExperience
 * coroutine, which fills the report and sets a done flag, while RunContentTour steps the engine
 * until that flag is set or the time is up. The script stage follows only when an instance was
 * loaded and its configuration named an entry point.
 */
#include "app/ContentTour.h"

#include <chrono>
#include <thread>

#include "content/AssetsDownloader.h"
#include "content/AssetsLoader.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Task.h"
#include "platform/json/Codec.h"
#include "runtime/ARProperty.h"
#include "scripting/TesselHook.h"

namespace app {
namespace {

using namespace TesselModule::Runtime::Cores::Commom;

class ContentTourHost : public engine::Behaviour {};

// The project name is taken by value because the coroutine can outlive the observer call that
// starts it. The report and the flag are pointers to RunContentTour's locals.
engine::Task<void> LoadExperience(std::string _project, ContentTourReport* _report, bool* _done) {
    try {
        engine::Ref<catalog::TextAsset> text = co_await AssetsLoader::LoadTextAsset(_project + "Property");
        // A null text asset is decoded as an empty object, so it takes the same path as a real
        // document.
        auto property = json::Decode<ARProperty>(text ? text->GetText() : std::string_view("{}"));
        if (!property.Ok()) throw std::runtime_error(property.Error());
        _report->TrackerType = static_cast<unsigned>(property.Value().TrackerType);
        if (property.Value().HasRuntimeScripts)
            _report->ScriptEntry = property.Value().DomainName + "." + property.Value().MainEntry;
        engine::Ref<engine::SceneObject> instance = co_await AssetsLoader::InstanceGameObject(_project);
        if (instance) {
            _report->InstancePath = instance->GetPath();
            _report->InstanceChildren = instance->GetTransform()->GetChildCount();
        }
        _report->Loaded = static_cast<bool>(instance);
    } catch (const std::exception& e) {
        // The exception becomes the report's failure text. The flag below is set on both paths, so
        // the stepping loop ends at once instead of waiting for its deadline.
        _report->Failure = e.what();
    }
    *_done = true;
}

} // namespace

ContentTourReport RunContentTour(engine::Engine& _engine, const std::string& _catalogUrl, const std::string& _project,
                                 double _seconds) {
    ContentTourReport report;
#ifdef TESSEL_BUILTIN_CATALOG
    auto builtin = catalog::CatalogSystem::Current().AddLocalCatalog(TESSEL_BUILTIN_CATALOG);
    report.BuiltinRegistered = builtin.Ok();
    if (!builtin.Ok()) report.Failure = builtin.Error();
#endif
    if (_catalogUrl.empty() || _project.empty()) {
        if (report.Failure.empty()) report.Failure = "no experience to load";
        return report;
    }

    auto* host = engine::SceneObject::Create("ContentTourHost")->AddComponent<ContentTourHost>();
    AssetsDownloader downloader(host);
    bool done = false;
    // Declared out here so that the task object is still held after the finished observer returns.
    engine::Task<void> loading;
    downloader.DownloadStartObservers += [&](AssetsDownloader&, const EventArgs& _args) {
        const auto& start = static_cast<const DownloadStartEventArgs&>(_args);
        report.RemainingKilobytes = start.DownloadFileSize;
        report.FromCache = start.IsLoadFromCache;
    };
    downloader.DownloadErrorObservers += [&](AssetsDownloader&, const EventArgs& _args) {
        report.Failure = static_cast<const DownloadErrorEventArgs&>(_args).ErrorMessage;
        done = true;
    };
    downloader.DownloadFinishedObservers += [&](AssetsDownloader&, const EventArgs&) {
        loading = LoadExperience(_project, &report, &done);
    };
    downloader.GetBundleSizeAndDownload(_catalogUrl, _project);

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_seconds);
    while (!done && std::chrono::steady_clock::now() < end) {
        _engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // network time is real time
    }
    if (!done) report.Failure = "timed out";

    // Run the experience's own script for a second of frames, then dispose of its host.
    if (report.Loaded && !report.ScriptEntry.empty()) {
        // Splits at the last dot because the domain name may hold dots itself: "A.B.Main" gives
        // "A.B" and "Main".
        const size_t dot = report.ScriptEntry.rfind('.');
        TesselModule::Runtime::Cores::Common::TesselHook hook(false);
        hook.InitializeHook(report.ScriptEntry.substr(0, dot), report.ScriptEntry.substr(dot + 1));
        // The hook may need several frames to get ready. After 600 steps without success the
        // update loop below is skipped.
        for (int i = 0; i < 600 && !hook.IsInitialized(); ++i) _engine.Step();
        report.ScriptStarted = hook.IsInitialized();
        for (; report.ScriptStarted && report.ScriptFrames < 60; ++report.ScriptFrames) {
            hook.OnUpdate();
            _engine.Step();
        }
        hook.Dispose();
    }
    return report;
}

} // namespace app
