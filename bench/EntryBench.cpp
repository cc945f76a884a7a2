// Experiences loaded and released in a row through ARAlgorithmEntry against tessel-server with
// the packed samples, on the road harness's main scene (stepped engine, simulated phone).
//   EntryCycle: one load-and-release cycle, the samples in turn.
//   TwoHundredCycles: 200 cycles in one process, once; counters rss_after_10_mb,
//                     rss_after_200_mb and growth (after 200 / after 10).
//   WarmOpen/<sample>: DownloadARExperience to OnLoadedARExperience with the sample's packages
//             in the device cache (one cold cycle first); counters frames and ms (medians).
//   Cycles/N: N cycles, once, counter rss_mb: the resident size after them. bench/run-bench
//             runs Cycles/10 and Cycles/200 each in a fresh process, in turn.
// Starts its own tessel-server; not part of ctest. Run a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>

#include "platform/engine/Log.h"
#include "runtime/support/Road.h"

namespace {

using tessel_test::Road;
using tessel_test::RoadServer;

// One server and one main scene for the whole run (one engine per process).
struct Quiet {
    Quiet() { engine::Log::SetConsoleEnabled(false); }
};

struct Shared {
    Quiet quiet;
    RoadServer server;
    Road road{server};
    size_t cycles = 0;

    void Cycle() {
        const auto& projects = RoadServer::SampleProjects();
        const std::string& project = projects[cycles++ % projects.size()];
        if (!road.LoadAndRelease(project)) throw std::runtime_error(project + " did not load");
    }
};

Shared& Get() {
    static Shared shared;
    return shared;
}

void EntryCycle(benchmark::State& _state) {
    Shared& shared = Get();
    for (auto _ : _state) shared.Cycle();
}
BENCHMARK(EntryCycle)->Unit(benchmark::kMillisecond);

void TwoHundredCycles(benchmark::State& _state) {
    Shared& shared = Get();
    for (auto _ : _state) {
        double afterTenth = 0;
        for (int cycle = 1; cycle <= 200; ++cycle) {
            shared.Cycle();
            if (cycle == 10) afterTenth = static_cast<double>(Road::ResidentBytes());
        }
        const double afterLast = static_cast<double>(Road::ResidentBytes());
        _state.counters["rss_after_10_mb"] = afterTenth / 1e6;
        _state.counters["rss_after_200_mb"] = afterLast / 1e6;
        _state.counters["growth"] = afterLast / afterTenth;
    }
}
BENCHMARK(TwoHundredCycles)->Iterations(1)->Unit(benchmark::kSecond);

double Median(std::vector<double> _values) {
    std::sort(_values.begin(), _values.end());
    return _values.empty() ? 0.0 : _values[_values.size() / 2];
}

void WarmOpen(benchmark::State& _state) {
    Shared& shared = Get();
    const std::string& project = RoadServer::SampleProjects().at(size_t(_state.range(0)));
    _state.SetLabel(project);
    if (!shared.road.LoadAndRelease(project)) throw std::runtime_error(project + " did not load");
    auto& entry = shared.road.Entry();
    std::vector<double> frames, milliseconds;
    for (auto _ : _state) {
        bool loaded = false, failed = false;
        engine::Event<>::Handler onLoaded([&] { loaded = true; });
        TesselModule::Runtime::Cores::ARAlgorithmEntry::FailedEvent::Handler onFailed(
            [&](std::optional<std::string>, std::optional<std::string>) { failed = true; });
        entry.OnLoadedARExperience += onLoaded;
        entry.OnLoadARExperienceFailed += onFailed;
        int stepped = 0;
        const auto start = std::chrono::steady_clock::now();
        entry.DownloadARExperience(shared.server.CatalogUrl(project), project);
        while (!loaded && !failed && stepped < 100000) {
            shared.road.StepFrames(1);
            ++stepped;
        }
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        frames.push_back(stepped);
        entry.OnLoadedARExperience.Remove(onLoaded);
        entry.OnLoadARExperienceFailed.Remove(onFailed);
        entry.ReleaseARExperienceMemory();
        shared.road.StepFrames(2);
        if (!loaded) throw std::runtime_error(project + " did not load");
    }
    _state.counters["frames"] = Median(frames);
    _state.counters["ms"] = Median(milliseconds);
    _state.counters["frames_min"] = *std::min_element(frames.begin(), frames.end());
    _state.counters["ms_min"] = *std::min_element(milliseconds.begin(), milliseconds.end());
}
BENCHMARK(WarmOpen)->DenseRange(0, 4)->Iterations(10)->Unit(benchmark::kMillisecond);

void Cycles(benchmark::State& _state) {
    Shared& shared = Get();
    for (auto _ : _state) {
        for (int cycle = 0; cycle < _state.range(0); ++cycle) shared.Cycle();
        _state.counters["rss_mb"] = static_cast<double>(Road::ResidentBytes()) / 1e6;
    }
}
BENCHMARK(Cycles)->Arg(10)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
