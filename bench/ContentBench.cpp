// Opening an experience with a package of 1, 5, 20 or 50 MB over loopback HTTPS from
// tessel-server, the way the experience entry does it: the downloader (catalog, remaining
// size, the path it picks), then the load of the bundle's asset (download, verify, store,
// open, read). Each iteration runs the subject and then its reference (A B A B ...):
//   Cold: an empty device cache each iteration; reference `curl` fetching the same package
//         from the same server into a file (a new process and TLS connection, as a cold open
//         makes a new connection). Counters peak_over_idle_mb: the highest resident size
//         during the open above the resident size before it; peak_beyond_asset_mb: the same
//         less the entry's bytes, which the loaded asset holds.
//   Warm: the package in the device cache; reference opening the cached package and
//         inflating its entry directly with libzip. Counter own_read_median: the viewer's
//         own archive reader doing the same (its part of the subject's time).
// Counters value_min/value_median and ref_min/ref_median (ms) are the subject's and the
// reference's per-iteration times; bench/run-bench turns them into rows.
// Each is measured for both assignments of the downloader's two paths (20 MB): "Downloader"
// is what AssetsDownloader does; "OtherAssignment" the same catalog calls in the other order
// (cold: dependency download first, then load; warm: finished at once, then load).
// The engine runs as in the viewer (real time, paced to 60 fps), so every hand-over to the
// main thread costs what it costs a user; the unpaced runs show the raw work.
// Starts its own tessel-server; not part of ctest. Run a Release build.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <zip.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <cstdlib>
#include <cstring>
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

class Host : public engine::Behaviour {};

// One published package: bundle "benchN" (N MB of incompressible bytes in one entry).
struct Published {
    std::string bundle, entryPath, catalogUrl, packageUrl, hash;
    fs::path packageFile;
    size_t entryBytes = 0;
};

// The published packages and the server, made once for the whole run.
struct Fixture {
    tessel_server_test::TempFolder folder;
    std::unique_ptr<tessel_server_test::ServerProcess> server;
    std::map<int, Published> packages;  // by size in MB

    Fixture() {
        engine::Log::SetConsoleEnabled(false);
        const fs::path content = folder.Path() / "content";
        for (int megabytes : {1, 5, 20, 50}) {
            Published& published = packages[megabytes];
            published.bundle = "bench" + std::to_string(megabytes);
            published.entryPath = "data/" + published.bundle + ".bin";
            std::mt19937 random{unsigned(megabytes)};
            published.entryBytes = size_t(megabytes) * 1000 * 1000;
            std::vector<std::uint8_t> payload(published.entryBytes);
            for (auto& b : payload) b = static_cast<std::uint8_t>(random());
            published.packageFile = folder.Path() / (published.bundle + ".zip");
            auto written = catalog::PackageArchive::Write(published.packageFile,
                                                          {catalog::PackageFile{published.entryPath, std::move(payload)}});
            if (!written) throw std::runtime_error(written.Error());
            std::ifstream in(published.packageFile, std::ios::binary);
            std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            catalog::PackageEntry entry{published.bundle, "", bytes.size(), catalog::Crc32(bytes), catalog::Sha256Hex(bytes),
                                        catalog::VersionHash(bytes), {}};
            entry.Url = published.bundle + "-" + entry.Hash.substr(0, 8) + ".zip";
            fs::create_directories(content / published.bundle);
            fs::copy_file(published.packageFile, content / published.bundle / entry.Url);
            catalog::CatalogDocument document;
            document.Packages = {entry};
            document.Assets = {{published.bundle, "mesh", published.bundle, published.entryPath}};
            std::ofstream(content / published.bundle / "catalog.json") << document.Write();
            published.hash = entry.Hash;
            published.packageUrl = "/content/" + published.bundle + "/" + entry.Url;
            published.catalogUrl = "/content/" + published.bundle + "/catalog.json";
        }
        server = std::make_unique<tessel_server_test::ServerProcess>(std::vector<std::string>{
            "--seed", tessel_server_test::SampleSeed().string(), "--content", content.string()});
        if (!server->Started()) throw std::runtime_error(server->Failure());
        for (auto& [size, published] : packages) {
            published.catalogUrl = server->Url() + published.catalogUrl;
            published.packageUrl = server->Url() + published.packageUrl;
        }
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Resident and peak resident size of this process (bytes), from /proc/self/status.
std::uint64_t StatusBytes(const char* _key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(_key, 0) == 0) return std::stoull(line.substr(std::strlen(_key))) * 1024;
    return 0;
}
// Starts a new peak: the kernel sets the peak resident size to the current one.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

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
    const Published& package;

    Session(const fs::path& _cache, double _frameRate, const Published& _package)
        : engine(Paced(_frameRate)), package(_package) {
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
        auto load = catalogs.LoadAssetAsync<catalog::MeshAsset>(package.bundle);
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
        downloader.GetBundleSizeAndDownload(package.catalogUrl, package.bundle);
        StepUntil([&] { return finished || failed; });
        if (failed) throw std::runtime_error("the catalog failed to load");
        LoadBundle();
    }
    // The same catalog calls with the paths swapped: missing content through the dependency
    // download, content on the device straight to the load.
    void OpenWithOtherAssignment() {
        auto catalogLoad = catalogs.LoadContentCatalogAsync(package.catalogUrl);
        StepUntil([&] { return catalogLoad.IsDone(); });
        auto size = catalogs.GetDownloadSizeAsync(package.bundle);
        StepUntil([&] { return size.IsDone(); });
        if (size.Result() / 1000 >= 1) {
            auto download = catalogs.DownloadDependenciesAsync(package.bundle, false);
            StepUntil([&] { return download.IsDone(); });
            download.Release();
        }
        LoadBundle();
    }
};

bool CurlAvailable() {
    return std::system("command -v curl >/dev/null 2>&1") == 0;
}

double Seconds(const std::function<void()>& _run) {
    const auto start = Clock::now();
    _run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void CurlFetch(const Published& _package, const fs::path& _out) {
    std::vector<std::string> argv = {"curl", "-sS", "--fail", "--cacert", Shared().server->CaLine(), "-o", _out.string(),
                                     _package.packageUrl};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, raw.data(), environ) != 0) throw std::runtime_error("cannot run curl");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
}

// Min and median (ms) of the subject's and the reference's per-iteration times.
void Summarise(benchmark::State& _state, std::vector<double> _subject, std::vector<double> _reference) {
    auto put = [&](const char* _min, const char* _median, std::vector<double>& _values) {
        if (_values.empty()) return;
        std::sort(_values.begin(), _values.end());
        _state.counters[_min] = _values.front() * 1000;
        _state.counters[_median] = _values[_values.size() / 2] * 1000;
    };
    put("value_min", "value_median", _subject);
    put("ref_min", "ref_median", _reference);
}

void ColdLoad(benchmark::State& _state, bool _downloader) {
    Fixture& fixture = Shared();
    const Published& package = fixture.packages.at(int(_state.range(1)));
    const fs::path root = fixture.folder.Path() / (_downloader ? "cold-downloader" : "cold-other");
    Session session(root / "cache0", static_cast<double>(_state.range(0)), package);
    const bool curl = CurlAvailable();
    std::vector<double> ours, theirs;
    double peakOverIdle = 0;
    int round = 0;
    for (auto _ : _state) {
        fs::remove_all(root);
        session.UseCache(root / ("cache" + std::to_string(++round)));
        ResetPeakResident();
        const double idle = double(StatusBytes("VmRSS:"));
        const double seconds = Seconds([&] { _downloader ? session.OpenWithDownloader() : session.OpenWithOtherAssignment(); });
        peakOverIdle = std::max(peakOverIdle, double(StatusBytes("VmHWM:")) - idle);
        _state.SetIterationTime(seconds);
        ours.push_back(seconds);
        _state.PauseTiming();
        if (curl) theirs.push_back(Seconds([&] { CurlFetch(package, fixture.folder.Path() / "curl.zip"); }));
        _state.ResumeTiming();
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations() * fs::file_size(package.packageFile)));
    _state.counters["peak_over_idle_mb"] = peakOverIdle / 1e6;
    // The loaded asset holds the entry's bytes until it is released: what the open needs beyond them.
    _state.counters["peak_beyond_asset_mb"] = (peakOverIdle - double(package.entryBytes)) / 1e6;
    Summarise(_state, ours, theirs);
    fs::remove_all(root);
}

// What a program reading the zip directly does: libzip opens it and inflates the entry
// (checking its CRC-32 at the end).
std::vector<std::uint8_t> ReadWithLibzip(const fs::path& _file, const std::string& _entry) {
    int code = 0;
    zip_t* zip = zip_open(_file.c_str(), ZIP_RDONLY, &code);
    if (!zip) throw std::runtime_error("libzip cannot open the cached package");
    zip_stat_t stat;
    zip_file_t* file = zip_stat(zip, _entry.c_str(), 0, &stat) == 0 ? zip_fopen(zip, _entry.c_str(), 0) : nullptr;
    if (!file) {
        zip_discard(zip);
        throw std::runtime_error("libzip cannot open the entry");
    }
    std::vector<std::uint8_t> bytes(stat.size);
    const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    zip_discard(zip);
    if (got != zip_int64_t(bytes.size())) throw std::runtime_error("libzip read a short entry");
    return bytes;
}

void WarmLoad(benchmark::State& _state, bool _downloader) {
    Fixture& fixture = Shared();
    const Published& package = fixture.packages.at(int(_state.range(1)));
    const fs::path cache = fixture.folder.Path() / (_downloader ? "warm-downloader" : "warm-other");
    Session session(cache, static_cast<double>(_state.range(0)), package);
    session.OpenWithDownloader();  // fills the cache
    auto cached = session.catalogs.GetDeviceCache()->Find(package.packageUrl, package.hash);
    if (!cached) throw std::runtime_error("the package is not in the device cache");
    std::vector<double> ours, direct, ownRead;
    for (auto _ : _state) {
        const double seconds = Seconds([&] { _downloader ? session.OpenWithDownloader() : session.OpenWithOtherAssignment(); });
        _state.SetIterationTime(seconds);
        ours.push_back(seconds);
        // Reading the cached package directly with libzip: open the zip and inflate the entry.
        direct.push_back(Seconds([&] { benchmark::DoNotOptimize(ReadWithLibzip(*cached, package.entryPath).data()); }));
        // The viewer's own archive reader on the same file, printed beside.
        ownRead.push_back(Seconds([&] {
            auto archive = catalog::PackageArchive::Open(*cached);
            if (!archive) throw std::runtime_error(archive.Error());
            auto bytes = archive.Value().Read(package.entryPath);
            if (!bytes) throw std::runtime_error(bytes.Error());
            benchmark::DoNotOptimize(bytes.Value().data());
        }));
    }
    std::sort(ownRead.begin(), ownRead.end());
    _state.counters["own_read_median"] = ownRead[ownRead.size() / 2] * 1000;
    Summarise(_state, ours, direct);
    fs::remove_all(cache);
}

void ColdLoadDownloader(benchmark::State& _state) { ColdLoad(_state, true); }
void ColdLoadOtherAssignment(benchmark::State& _state) { ColdLoad(_state, false); }
void WarmLoadDownloader(benchmark::State& _state) { WarmLoad(_state, true); }
void WarmLoadOtherAssignment(benchmark::State& _state) { WarmLoad(_state, false); }

// Arguments: the frame rate the engine is paced to (60: the viewer; 0: unpaced, the raw cost)
// and the package size in MB.
BENCHMARK(ColdLoadDownloader)->ArgNames({"fps", "mb"})->ArgsProduct({{60, 0}, {1, 5, 20, 50}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(ColdLoadOtherAssignment)->ArgNames({"fps", "mb"})->ArgsProduct({{60, 0}, {20}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(WarmLoadDownloader)->ArgNames({"fps", "mb"})->ArgsProduct({{60, 0}, {20}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(WarmLoadOtherAssignment)->ArgNames({"fps", "mb"})->ArgsProduct({{60, 0}, {20}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
