// Image work: the worker-pool rotation against a single-thread loop of the same formula and
// against a plain static split of that loop over as many threads, on 2048 x 2048 (outputs
// compared first), and JPEG encoding of a 1080 x 2340 frame at quality
// 75 through render::ImageCodec against libjpeg-turbo called directly on the same pixels.
// After the runs the ratios are printed.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <algorithm>

#include "support/RotationReference.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/WorkerPool.h"
#include "platform/render/ImageCodec.h"
#include "services/TextureTools.h"

namespace {

using render::Color32;
using TesselModule::Runtime::Cores::Common::TextureTools;

constexpr int Side = 2048;
constexpr int Angle = 37;

std::vector<Color32> RandomImage(int _w, int _h) {
    std::mt19937 rng(7);
    std::vector<Color32> out(size_t(_w) * _h);
    for (Color32& p : out) {
        uint32_t v = rng();
        p = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255};
    }
    return out;
}

// The formula as written, one pixel after the other on one thread.
std::vector<Color32> SingleThreadRotation(const std::vector<Color32>& _arr, int _w, int _h, int _angle) {
    return tessel_test::ReferenceRotation(_arr, _w, _h, _angle * 0.017453292519943295);
}

const std::vector<Color32>& Image() {
    static const std::vector<Color32> image = RandomImage(Side, Side);
    return image;
}

void RotateImageMatrixOnThePool(benchmark::State& _state) {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine engine;  // RotateImageMatrix on the main thread uses the engine's pool
    auto rotated = TextureTools::RotateImageMatrix(Image(), Side, Side, Angle);
    if (!std::ranges::equal(rotated, SingleThreadRotation(Image(), Side, Side, Angle))) {
        _state.SkipWithError("the pool's rotation differs from the formula");
        return;
    }
    for (auto _ : _state) benchmark::DoNotOptimize(TextureTools::RotateImageMatrix(Image(), Side, Side, Angle));
    _state.counters["threads"] = double(engine.GetWorkers().ThreadCount() + 1);
    _state.SetItemsProcessed(_state.iterations() * Side * Side);
}
BENCHMARK(RotateImageMatrixOnThePool)->Unit(benchmark::kMillisecond)->UseRealTime();

void RotateSingleThreadLoop(benchmark::State& _state) {
    for (auto _ : _state) benchmark::DoNotOptimize(SingleThreadRotation(Image(), Side, Side, Angle));
    _state.SetItemsProcessed(_state.iterations() * Side * Side);
}
BENCHMARK(RotateSingleThreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same row loop as the pool's, on the calling thread only (what each worker does per row).
// The same loop cut into one static band of rows per thread (as many threads as the pool has,
// plus the caller), each band on a thread of its own: the bound a plain split reaches here.
void RotateStaticSplit(benchmark::State& _state) {
    engine::Engine engine;
    const int threads = int(engine.GetWorkers().ThreadCount()) + 1;
    const std::vector<Color32>& image = Image();
    const double phi = Angle * 0.017453292519943295, s = std::sin(phi), c = std::cos(phi);
    const int hx = Side / 2, hy = Side / 2;
    for (auto _ : _state) {
        std::vector<Color32> out(image.size());
        std::vector<std::thread> bands;
        for (int t = 0; t < threads; ++t)
            bands.emplace_back([&, t] {
                for (int y = t * Side / threads; y < (t + 1) * Side / threads; ++y)
                    for (int x = 0; x < Side; ++x) {
                        const int dx = x - hx, dy = y - hy;
                        const long sy = long(std::trunc(c * dy - s * dx + hy));
                        const long sx = long(std::trunc(s * dy + c * dx + hx));
                        if (0 <= sx && sx < Side && 0 <= sy && sy < Side) out[size_t(y) * Side + x] = image[size_t(sy) * Side + sx];
                    }
            });
        for (auto& band : bands) band.join();
        benchmark::DoNotOptimize(out.data());
    }
    _state.counters["threads"] = threads;
}
BENCHMARK(RotateStaticSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

void RotateSquareCallingThreadOnly(benchmark::State& _state) {
    for (auto _ : _state)
        benchmark::DoNotOptimize(TextureTools::rotateSquare(Image(), Side, Side, Angle * 0.017453292519943295, nullptr));
    _state.SetItemsProcessed(_state.iterations() * Side * Side);
}
BENCHMARK(RotateSquareCallingThreadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A camera-like frame: smooth gradients with some noise, RGB24.
std::unique_ptr<render::Texture> Frame() {
    constexpr int w = 1080, h = 2340;
    auto frame = render::Texture::Create(w, h, render::TextureFormat::RGB24);
    std::mt19937 rng(3);
    std::span<uint8_t> raw = frame->GetRawData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = raw.data() + (size_t(y) * w + x) * 3;
            const int noise = int(rng() % 16);
            p[0] = uint8_t((x * 255 / w + noise) & 255);
            p[1] = uint8_t((y * 255 / h + noise) & 255);
            p[2] = uint8_t(((x + y) / 16 + noise) & 255);
        }
    return frame;
}

void JpegEncodeImageCodec(benchmark::State& _state) {
    auto frame = Frame();
    size_t bytes = 0;
    for (auto _ : _state) {
        auto jpeg = render::ImageCodec::EncodeJpeg(*frame, 75);
        if (!jpeg) {
            _state.SkipWithError(jpeg.Error().c_str());
            return;
        }
        bytes = jpeg.Value().size();
    }
    _state.counters["bytes"] = double(bytes);
}
BENCHMARK(JpegEncodeImageCodec)->Unit(benchmark::kMillisecond)->UseRealTime();

void JpegEncodeTurboDirect(benchmark::State& _state) {
    auto frame = Frame();
    tjhandle tj = tjInitCompress();
    unsigned long bytes = 0;
    for (auto _ : _state) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (tjCompress2(tj, frame->GetRawData().data(), 1080, 1080 * 3, 2340, TJPF_RGB, &out, &size, TJSAMP_420, 75,
                        TJFLAG_BOTTOMUP) != 0) {
            _state.SkipWithError(tjGetErrorStr2(tj));
            break;
        }
        bytes = size;
        tjFree(out);
    }
    tjDestroy(tj);
    _state.counters["bytes"] = double(bytes);
}
BENCHMARK(JpegEncodeTurboDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time per iteration so main can print the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Seconds;
    void ReportRuns(const std::vector<Run>& _runs) override {
        for (const Run& run : _runs)
            if (!run.error_occurred && run.iterations > 0)
                Seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(_runs);
    }
};

} // namespace

int main(int _argc, char** _argv) {
    benchmark::Initialize(&_argc, _argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* _label, const std::string& _a, const std::string& _b) {
        auto a = reporter.Seconds.find(_a), b = reporter.Seconds.find(_b);
        if (a != reporter.Seconds.end() && b != reporter.Seconds.end() && a->second > 0)
            std::printf("%s: %.2f\n", _label, b->second / a->second);
    };
    ratio("rotation speed-up, pool over single-thread loop", "RotateImageMatrixOnThePool/real_time",
          "RotateSingleThreadLoop/real_time");
    ratio("rotation speed-up, pool over a plain static split", "RotateImageMatrixOnThePool/real_time",
          "RotateStaticSplit/real_time");
    ratio("JPEG encode, direct libjpeg-turbo time over ImageCodec time", "JpegEncodeImageCodec/real_time",
          "JpegEncodeTurboDirect/real_time");
    benchmark::Shutdown();
    return 0;
}
