// The per-frame script call: TesselHook::OnUpdate forwarding into the castle sample's
// "OnUpdate" (the module tessel-pack compiled into the packed samples) against calling the
// same managed method through a bare script::UpdateThunk. Counters: host_over_thunk (the
// ratio of the two per-frame times) and managed_bytes_per_frame (managed heap growth over
// the timed frames; expected 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/script/ScriptDomain.h"
#include "platform/script/ScriptRuntime.h"
#include "platform/script/UpdateThunk.h"
#include "platform/settings/Settings.h"
#include "scripting/TesselHook.h"

namespace {

namespace fs = std::filesystem;
using TesselModule::Runtime::Cores::Common::TesselHook;

// An engine with the packed castle catalog and a host that has loaded its script.
struct CastleHost {
    fs::path cache;
    settings::Settings settings;
    engine::Engine engine;
    std::unique_ptr<TesselHook> host;
    script::UpdateThunk bare;

    CastleHost() {
        std::random_device seed;
        cache = fs::temp_directory_path() / ("tessel-script-bench-" + std::to_string(seed()));
        settings.Set("AllowLocalContent", "true");
        settings::Settings::SetCurrent(&settings);
        auto& catalogs = engine.GetSubsystem<catalog::CatalogSystem>();
        catalogs.SetCacheFolders(cache / "packages", cache / "tmp");
        auto added = catalogs.AddLocalCatalog(fs::path(TESSEL_SAMPLES_CONTENT) / "experiences/castle/android/catalog.json");
        if (!added) throw std::runtime_error(added.Error());
        engine.Step();
        host = std::make_unique<TesselHook>(false);
        host->InitializeHook("Castle.Scripts", "Main");
        // The package is read on workers in real time: step with short sleeps, up to a deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!host->IsInitialized() && std::chrono::steady_clock::now() < deadline) {
            engine.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 10; ++i) engine.Step();  // let the load finish its entry points
        if (!host->IsInitialized()) throw std::runtime_error("the castle script did not load");
        const script::ManagedMethod* update = host->GetAppDomain()->FindMethod(host->GetRuntimeEntryPoint(), "OnUpdate", 1);
        if (!update) throw std::runtime_error("no Castle.Scripts.Main.OnUpdate");
        bare = script::UpdateThunk(*update);
    }
    ~CastleHost() {
        host->Dispose();
        host.reset();
        // The load's asset handle is kept by the job registry until it is cleaned.
        TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance().CleanAsyncOpHandles();
        engine.Step();
        settings::Settings::SetCurrent(nullptr);
        std::error_code ignored;
        fs::remove_all(cache, ignored);
    }
};

CastleHost& Castle() {
    static CastleHost castle;
    return castle;
}

void HostOnUpdate(benchmark::State& _state) {
    CastleHost& castle = Castle();
    auto& runtime = script::ScriptRuntime::Get();
    using Clock = std::chrono::steady_clock;
    const int64_t before = runtime.ManagedHeapUsedBytes();
    int64_t frames = 0;
    const auto hostStart = Clock::now();
    for (auto _ : _state) {
        castle.host->OnUpdate();
        ++frames;
    }
    const double hostSeconds = std::chrono::duration<double>(Clock::now() - hostStart).count();
    const int64_t grown = runtime.ManagedHeapUsedBytes() - before;
    // The same number of bare calls, timed here so the ratio is a counter of this run.
    const auto bareStart = Clock::now();
    for (int64_t i = 0; i < frames; ++i) castle.bare(1.f / 60.f);
    const double bareSeconds = std::chrono::duration<double>(Clock::now() - bareStart).count();
    _state.counters["managed_bytes_per_frame"] = frames ? double(grown) / double(frames) : 0.;
    _state.counters["host_over_thunk"] = bareSeconds > 0 ? hostSeconds / bareSeconds : 0.;
}
BENCHMARK(HostOnUpdate);

void BareUpdateThunk(benchmark::State& _state) {
    CastleHost& castle = Castle();
    for (auto _ : _state) castle.bare(1.f / 60.f);
}
BENCHMARK(BareUpdateThunk);

} // namespace
