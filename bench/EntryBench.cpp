// Experiences loaded and released in a row through ARAlgorithmEntry against tessel-server with
// the packed samples, on the road harness's main scene (stepped engine, simulated phone).
//   EntryCycle: one load-and-release cycle, the samples in turn.
//   TwoHundredCycles: 200 cycles in one process, once; counters rss_after_10_mb,
//                     rss_after_200_mb and growth (after 200 / after 10).
//   WarmOpen/<sample>: DownloadARExperience to OnLoadedARExperience with the sample's packages
//             in the device cache (one cold cycle first); counters frames and ms (medians).
//   Cycles/N: N cycles, once, counter rss_mb: the resident size after them. bench/run-bench
//             runs Cycles/10 and Cycles/200 each in a fresh process, in turn.
//   ModeZeroFrame/drawing:0|1|2: the castle (world tracking) running, its reticle searching
//             detected planes, with 500 more lit cubes in view; 0 (logic) is one stepped frame
//             without pixels (script tick, reticle ray cast, every system) and without the
//             simulated camera drawing its image; 1 the screen drawn and finished on the
//             headless device; 2 a stepped frame with the simulated camera's image drawn and
//             finished (what the stand-in for the camera hardware costs here).
// Starts its own tessel-server; not part of ctest. Run a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>

#include <GLES3/gl3.h>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/Primitives.h"
#include "platform/xr/ARPlaneManager.h"
#include "tracking/ARAlgorithmFactory.h"
#include "tracking/FocusPlacement.h"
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

// The castle loaded and searching: the phone looks level along +x, so the floor is in view
// (and detected) while the reticle's ray meets no plane and the script never places it.
struct ModeZeroScene {
    static constexpr int Cubes = 500;
    size_t planes = 0;

    explicit ModeZeroScene(Shared& _shared) {
        Road& road = _shared.road;
        road.PointPhone({0.f, -0.5f, 0.f}, {3.f, -0.5f, 0.f});
        bool loaded = false;
        engine::Event<>::Handler onLoaded([&] { loaded = true; });
        road.Entry().OnLoadedARExperience += onLoaded;
        road.Entry().DownloadARExperience(_shared.server.CatalogUrl("castle"), "castle");
        const bool ready = road.StepUntil([&] {
            auto& hook = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory::GetAlgorithmFactory().tesselHook;
            return loaded && hook && hook->IsInitialized() && PlaneCount() > 0;
        });
        road.Entry().OnLoadedARExperience.Remove(onLoaded);
        if (!ready) throw std::runtime_error("the castle did not load and detect a plane");
        auto* placement = dynamic_cast<TesselModule::Runtime::Cores::Interactions::FocusPlacement*>(
            TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory::GetAlgorithmFactory().GetPlacement());
        if (!placement || !placement->IsSearching()) throw std::runtime_error("the reticle is not searching");
        engine::SceneObject* root = engine::SceneObject::Create("BenchCubes");
        for (int i = 0; i < Cubes; ++i) {
            engine::SceneObject* cube = render::CreatePrimitive(render::PrimitiveType::Cube, "Cube", root->GetTransform());
            cube->GetTransform()->SetPosition({2.f + 0.1f * float(i % 10), -0.9f + 0.08f * float(i / 10 % 10), -1.f + 0.4f * float(i / 100)});
            cube->GetTransform()->SetLocalScale(glm::vec3(0.05f));
        }
        road.StepFrames(2);
        planes = PlaneCount();
    }

    static size_t PlaneCount() {
        auto* manager = engine::SceneObject::FindObjectOfType<xr::ARPlaneManager>(true);
        return manager ? manager->GetTrackables().size() : 0;
    }
};

void ModeZeroFrame(benchmark::State& _state) {
    Shared& shared = Get();
    const bool drawing = _state.range(0) == 1;
    if (drawing) {
        if (auto available = render::GraphicsDevice::CheckAvailable(); !available)
            return _state.SkipWithError(available.Error().c_str());
    }
    static ModeZeroScene scene(shared);
    engine::Engine& engine = shared.road.GetEngine();
    render::FrameRenderer& renderer = render::FrameRenderer::Current();
    // The simulated camera draws the world into its image each frame the camera is held (the
    // stand-in for the phone's camera hardware): that is drawing, so logic runs without it and
    // "sensor" prints it, one stepped frame with the camera's image drawn and finished.
    const bool sensor = _state.range(0) == 2;
    engine::SceneObject* camera = engine::SceneObject::Find("[Simulated Camera]");
    const bool cameraWasActive = camera && camera->IsActiveSelf();
    if (camera && !sensor) camera->SetActive(false);
    for (auto _ : _state) {
        if (drawing) {
            renderer.InvalidateScreen();
            renderer.GetScreen();
            glFinish();
        } else {
            engine.Step();
            if (sensor) glFinish();
        }
    }
    if (camera) camera->SetActive(cameraWasActive);
    auto* placement = dynamic_cast<TesselModule::Runtime::Cores::Interactions::FocusPlacement*>(
        TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory::GetAlgorithmFactory().GetPlacement());
    _state.counters["planes"] = double(scene.planes);
    _state.counters["searching"] = placement && placement->IsSearching() ? 1. : 0.;
}
BENCHMARK(ModeZeroFrame)->ArgName("drawing")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
