// The engine core's per-frame cost: one stepped frame with many updating behaviours, and
// the main-thread queue's post-and-drain.
#include <benchmark/benchmark.h>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace {

// Its update is a single addition, so the measured time is mostly the engine's own work of
// reaching each behaviour.
class Spinner : public engine::Behaviour {
public:
    float Angle = 0.f;
    void Update() override { Angle += 1.f; }
};

class Idle : public engine::Behaviour {};

void SteppedFrameWithUpdatingBehaviours(benchmark::State& _state) {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine engine;
    const int count = static_cast<int>(_state.range(0));
    for (int i = 0; i < count; ++i) {
        auto* object = engine::SceneObject::Create("Spinner");
        object->AddComponent<Spinner>();
        object->AddComponent<Idle>();  // costs nothing per frame once it left the update list
    }
    // An untimed first frame keeps start-up work out of the loop.
    engine.Step();
    for (auto _ : _state) engine.Step();
    // Counts the updating objects only, so the rate is per Spinner.
    _state.SetItemsProcessed(_state.iterations() * count);
}
BENCHMARK(SteppedFrameWithUpdatingBehaviours)->Arg(10000)->Unit(benchmark::kMicrosecond);

void MainThreadQueuePostAndDrain(benchmark::State& _state) {
    engine::MainThreadQueue queue;
    const int batch = static_cast<int>(_state.range(0));
    int sink = 0;
    for (auto _ : _state) {
        // The tasks refer to the local sink; draining in the same iteration runs them while it
        // exists and stops the queue from growing.
        for (int i = 0; i < batch; ++i) queue.Post([&sink] { ++sink; });
        queue.Drain();
    }
    benchmark::DoNotOptimize(sink);
    _state.SetItemsProcessed(_state.iterations() * batch);
}
// A batch of 1 shows the cost of a nearly empty drain, while 1000 spreads it over many tasks.
BENCHMARK(MainThreadQueuePostAndDrain)->Arg(1)->Arg(1000);

} // namespace
