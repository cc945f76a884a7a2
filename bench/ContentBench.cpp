// Opening an experience with a 20 MB package over loopback HTTPS from tessel-server, the way
// the experience entry does it: the downloader (catalog, remaining size, the path it picks),
// then the load of the bundle's asset (download, verify, store, open, read).
//   Cold: an empty device cache each iteration. Counter "ratio" = time / `curl` fetching the
//         same package over the same connection kind (curl_ms, best of 5).
//   Warm: the package in the device cache. Counter "ratio" = time / opening and unzipping the
//         cached package directly (direct_ms, best of 5).
// Each is measured for both assignments of the downloader's two paths: "Downloader" is what
// AssetsDownloader does; "OtherAssignment" the same catalog calls in the other order (cold:
// dependency download first, then load; warm: finished at once, then load).
// The engine runs as in the viewer (real time, paced to 60 fps), so every hand-over to the
// main thread costs what it costs a user; the unpaced runs show the raw work.
// Starts its own tessel-server; not part of ctest. Run a Release build.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <cstdlib>
#include <vector>

#include "ServerProcess.h"
#include "content/AddressableJobs.h"
#include "content/AssetsDownloader.h"
#include "platform/catalog/Asset.h"
#include "platform/catalog/CatalogDocument.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/catalog/Checksums.h"
#include "platform/catalog/PackageArchive.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/settings/Settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace Commom = TesselModule::Runtime::Cores::Commom;
using Clock = std::chrono::steady_clock;

constexpr size_t kPayloadBytes = 20 * 1000 * 1000;
const std::string kBundle = "bench20";
const std::string kEntryPath = "data/bench20.bin";

class Host : public engine::Behaviour {};

// The published package and the server, made once for the whole run.
struct Fixture {
    tessel_server_test::TempFolder folder;
    std::unique_ptr<tessel_server_test::ServerProcess> server;
    std::string catalogUrl, packageUrl, hash;
    fs::path packageFile;

    Fixture() {
        engine::Log::SetConsoleEnabled(false);
        const fs::path content = folder.Path() / "content";
        std::mt19937 random(20);
        std::vector<std::uint8_t> payload(kPayloadBytes);
        for (auto& b : payload) b = static_cast<std::uint8_t>(random());
        packageFile = folder.Path() / "build.zip";
        auto written = catalog::PackageArchive::Write(packageFile, {catalog::PackageFile{kEntryPath, std::move(payload)}});
        if (!written) throw std::runtime_error(written.Error());
        std::ifstream in(packageFile, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

        catalog::PackageEntry entry{kBundle, "", bytes.size(), catalog::Crc32(bytes), catalog::Sha256Hex(bytes),
                                    catalog::VersionHash(bytes), {}};
        entry.Url = kBundle + "-" + entry.Hash.substr(0, 8) + ".zip";
        fs::create_directories(content / kBundle);
        fs::copy_file(packageFile, content / kBundle / entry.Url);
        catalog::CatalogDocument document;
        document.Packages = {entry};
        document.Assets = {{kBundle, "mesh", kBundle, kEntryPath}};
        std::ofstream(content / kBundle / "catalog.json") << document.Write();

        server = std::make_unique<tessel_server_test::ServerProcess>(std::vector<std::string>{
            "--seed", tessel_server_test::SampleSeed().string(), "--content", content.string()});
        if (!server->Started()) throw std::runtime_error(server->Failure());
        catalogUrl = server->Url() + "/content/" + kBundle + "/catalog.json";
        packageUrl = server->Url() + "/content/" + kBundle + "/" + entry.Url;
        hash = entry.Hash;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

engine::Engine::Settings Paced(double _frameRate) {
    engine::Engine::Settings settings;
    settings.Timing.Mode = engine::ClockMode::RealTime;
    settings.Timing.TargetFrameRate = _frameRate;
    return settings;
}

// An engine in the viewer's real-time mode (paced to _frameRate; 0: unpaced) trusting the
// server's CA, with a device cache under _cache.
struct Session {
    settings::Settings config;
    engine::Engine engine;
    catalog::CatalogSystem& catalogs = engine.GetSubsystem<catalog::CatalogSystem>();
    Host* host = nullptr;

    Session(const fs::path& _cache, double _frameRate) : engine(Paced(_frameRate)) {
        config.SetList("ExtraCaCertificates", {Shared().server->CaLine()});
        settings::Settings::SetCurrent(&config);
        UseCache(_cache);
        host = engine::SceneObject::Create("Entry")->AddComponent<Host>();
    }
    ~Session() {
        Commom::AddressableJobs::GetInstance().CleanAsyncOpHandles();
        settings::Settings::SetCurrent(nullptr);
    }
    void UseCache(const fs::path& _cache) { catalogs.SetCacheFolders(_cache / "packages", _cache / "tmp"); }
    void StepUntil(const std::function<bool()>& _done) {
        const auto until = Clock::now() + std::chrono::seconds(120);
        engine.Run([&] { return _done() || Clock::now() > until; });
        if (!_done()) throw std::runtime_error("the load did not complete");
    }
    // The load the experience entry runs after "finished"; the handle is released after.
    void LoadBundle() {
        auto load = catalogs.LoadAssetAsync<catalog::MeshAsset>(kBundle);
        StepUntil([&] { return load.IsDone(); });
        if (load.Status() != catalog::OperationStatus::Succeeded) throw std::runtime_error(load.OperationException());
        benchmark::DoNotOptimize(load.Result()->GetSize());
        load.Release();
    }
    // AssetsDownloader, then the load on "finished".
    void OpenWithDownloader() {
        Commom::AssetsDownloader downloader(host);
        bool finished = false, failed = false;
        downloader.DownloadFinishedObservers += [&](Commom::AssetsDownloader&, const Commom::EventArgs&) { finished = true; };
        downloader.DownloadErrorObservers += [&](Commom::AssetsDownloader&, const Commom::EventArgs&) { failed = true; };
        downloader.GetBundleSizeAndDownload(Shared().catalogUrl, kBundle);
        StepUntil([&] { return finished || failed; });
        if (failed) throw std::runtime_error("the catalog failed to load");
        LoadBundle();
    }
    // The same catalog calls with the paths swapped: missing content through the dependency
    // download, content on the device straight to the load.
    void OpenWithOtherAssignment() {
        auto catalogLoad = catalogs.LoadContentCatalogAsync(Shared().catalogUrl);
        StepUntil([&] { return catalogLoad.IsDone(); });
        auto size = catalogs.GetDownloadSizeAsync(kBundle);
        StepUntil([&] { return size.IsDone(); });
        if (size.Result() / 1000 >= 1) {
            auto download = catalogs.DownloadDependenciesAsync(kBundle, false);
            StepUntil([&] { return download.IsDone(); });
            download.Release();
        }
        LoadBundle();
    }
};

double BestOf(int _runs, const std::function<void()>& _run) {
    double best = 1e300;
    for (int i = 0; i < _runs; ++i) {
        const auto start = Clock::now();
        _run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

bool CurlAvailable() {
    return std::system("command -v curl >/dev/null 2>&1") == 0;
}

// curl fetching the package into a file (a new process and TLS connection each time, as a
// cold open makes a new connection).
void CurlFetch(const fs::path& _out) {
    std::vector<std::string> argv = {"curl", "-sS", "--fail", "--cacert", Shared().server->CaLine(), "-o", _out.string(),
                                     Shared().packageUrl};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, raw.data(), environ) != 0) throw std::runtime_error("cannot run curl");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
}

void ColdLoad(benchmark::State& _state, bool _downloader) {
    Fixture& fixture = Shared();
    const fs::path root = fixture.folder.Path() / (_downloader ? "cold-downloader" : "cold-other");
    Session session(root / "cache0", static_cast<double>(_state.range(0)));
    double total = 0;
    int round = 0;
    for (auto _ : _state) {
        fs::remove_all(root);
        session.UseCache(root / ("cache" + std::to_string(++round)));
        const auto start = Clock::now();
        _downloader ? session.OpenWithDownloader() : session.OpenWithOtherAssignment();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        _state.SetIterationTime(seconds);
        total += seconds;
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations() * fs::file_size(fixture.packageFile)));
    if (CurlAvailable()) {
        const double curl = BestOf(5, [&] { CurlFetch(fixture.folder.Path() / "curl.zip"); });
        _state.counters["curl_ms"] = curl * 1000;
        _state.counters["ratio"] = total / static_cast<double>(_state.iterations()) / curl;
    }
    fs::remove_all(root);
}

void WarmLoad(benchmark::State& _state, bool _downloader) {
    Fixture& fixture = Shared();
    const fs::path cache = fixture.folder.Path() / (_downloader ? "warm-downloader" : "warm-other");
    Session session(cache, static_cast<double>(_state.range(0)));
    session.OpenWithDownloader();  // fills the cache
    double total = 0;
    for (auto _ : _state) {
        const auto start = Clock::now();
        _downloader ? session.OpenWithDownloader() : session.OpenWithOtherAssignment();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        _state.SetIterationTime(seconds);
        total += seconds;
    }
    // Reading the cached package directly: open the zip and inflate the entry.
    auto cached = session.catalogs.GetDeviceCache()->Find(fixture.packageUrl, fixture.hash);
    if (!cached) throw std::runtime_error("the package is not in the device cache");
    const double direct = BestOf(5, [&] {
        auto archive = catalog::PackageArchive::Open(*cached);
        if (!archive) throw std::runtime_error(archive.Error());
        auto bytes = archive.Value().Read(kEntryPath);
        if (!bytes) throw std::runtime_error(bytes.Error());
        benchmark::DoNotOptimize(bytes.Value().data());
    });
    _state.counters["direct_ms"] = direct * 1000;
    _state.counters["ratio"] = total / static_cast<double>(_state.iterations()) / direct;
    fs::remove_all(cache);
}

void ColdLoadDownloader(benchmark::State& _state) { ColdLoad(_state, true); }
void ColdLoadOtherAssignment(benchmark::State& _state) { ColdLoad(_state, false); }
void WarmLoadDownloader(benchmark::State& _state) { WarmLoad(_state, true); }
void WarmLoadOtherAssignment(benchmark::State& _state) { WarmLoad(_state, false); }

// Argument: the frame rate the engine is paced to (60: the viewer; 0: unpaced, the raw cost).
BENCHMARK(ColdLoadDownloader)->ArgName("fps")->Arg(60)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ColdLoadOtherAssignment)->ArgName("fps")->Arg(60)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(WarmLoadDownloader)->ArgName("fps")->Arg(60)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WarmLoadOtherAssignment)->ArgName("fps")->Arg(60)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
