// 2,000 live particles: one fixed step of the simulation (emission at the cap, gravity,
// ageing; no collision) and one camera view drawing them as billboards into a 720x1280
// target on the headless device (waited for with a one-pixel read), timed apart. Skipped (with the reason) without a device.
#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderTarget.h"

namespace {

constexpr int LiveParticles = 2000;

render::ParticleSystem* Fountain() {
    auto* system = engine::SceneObject::Create("Fountain")->AddComponent<render::ParticleSystem>();
    system->MaxParticles = LiveParticles;
    system->EmissionRate = 100.f;  // tries to emit every step; the cap refuses
    system->StartLifetime = {1e6f, 1e6f};
    system->StartSpeed = {0.5f, 2.f};
    system->StartSize = {0.05f, 0.1f};
    system->ConeAngle = 40.f;
    system->Gravity = {0.f, -0.5f, 0.f};
    system->Emit(LiveParticles);
    return system;
}

void Particles2000Logic(benchmark::State& _state) {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine engine;
    render::ParticleSystem* system = Fountain();
    engine.Step();
    for (auto _ : _state) system->FixedUpdate();
    if (system->ParticleCount() != LiveParticles) _state.SkipWithError("the particle count moved");
    _state.SetItemsProcessed(_state.iterations() * LiveParticles);
}
BENCHMARK(Particles2000Logic)->Unit(benchmark::kMicrosecond);

void Particles2000Drawing(benchmark::State& _state) {
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available) {
        _state.SkipWithError(available.Error().c_str());
        return;
    }
    engine::Log::SetConsoleEnabled(false);
    engine::Engine engine;
    Fountain();
    auto target = render::RenderTarget::Create(720, 1280, 24);
    engine::SceneObject* eye = engine::SceneObject::Create("Camera");
    eye->GetTransform()->SetPosition({0.f, 1.f, -4.f});
    auto* camera = eye->AddComponent<render::Camera>();
    camera->TargetTexture = engine::Ref<render::RenderTarget>(target.get());
    engine.Step();
    // A one-pixel read waits for the GPU, so each iteration pays for its whole draw.
    auto pixel = render::Texture::Create(1, 1);
    render::RenderTarget::SetActive(target.get());
    for (auto _ : _state) {
        camera->Render();
        pixel->ReadPixels({360, 640, 1, 1}, 0, 0, false);
    }
    render::RenderTarget::SetActive(nullptr);
    _state.SetItemsProcessed(_state.iterations() * LiveParticles);
}
BENCHMARK(Particles2000Drawing)->Unit(benchmark::kMicrosecond);

} // namespace
