// The dino sample's frame cost (one skinned mesh of about 5,000 triangles and 40 joints,
// walking): logic (the animator's sampling and pose, the joint matrices) and drawing (the
// screen drawn on the headless device and finished) measured apart.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/anim/Animator.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/GltfLoader.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/Light.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace {

// One engine with the dino walking in front of a camera, a phone-sized screen.
struct DinoScene {
    // Members are destroyed in reverse order, so the engine, declared first, outlives the device,
    // whose scheduler calls into it.
    engine::Engine engine;
    std::unique_ptr<device::Device> phone;
    std::unique_ptr<render::GltfModel> model;
    // This pointer and the next refer to components of the instantiated model and own nothing;
    // both stay null when the constructor returns early.
    anim::Animator* animator = nullptr;
    render::SkinnedMeshRenderer* skin = nullptr;
    // Empty means the scene was built in full, so the benchmarks test it before they use the
    // pointers.
    std::string error;

    DinoScene() {
        engine::Log::SetConsoleEnabled(false);
        device::DeviceSetup setup;
        setup.Profile.Screen.Width = 1080;
        setup.Profile.Screen.Height = 1920;
        // The process id keeps parallel runs apart. The destructor builds this path again to
        // delete it, so the two expressions must stay the same.
        setup.DataRootFolder = std::filesystem::temp_directory_path() / ("tessel-anim-bench-" + std::to_string(::getpid()));
        // The lambda keeps the address of this scene, so the scene must stay in place while the
        // device can still schedule calls.
        setup.Scheduler = [this](double _seconds, std::function<void()> _call) { engine.Schedule(_seconds, std::move(_call)); };
        auto made = device::Device::Create(std::move(setup));
        if (!made) {
            error = made.Error();
            return;
        }
        phone = std::move(made).Value();
        device::Device::SetCurrent(phone.get());
        std::ifstream file(TESSEL_DINO_MODEL, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        auto loaded = render::GltfLoader::Load(bytes, "dino");
        if (!loaded) {
            error = loaded.Error();
            return;
        }
        model = std::move(loaded).Value();
        engine::SceneObject* dino = model->Instantiate();
        animator = dino->GetComponent<anim::Animator>();
        animator->Head = "Head";
        animator->IKPass = true;
        animator->Play("Walk");
        skin = dino->GetComponentInChildren<render::SkinnedMeshRenderer>();
        engine::SceneObject* camera = engine::SceneObject::Create("Camera");
        camera->GetTransform()->SetPosition({0.6f, 0.6f, -1.6f});
        // From (0.6, 0.6, -1.6) along (-0.6, -0.2, 1.6) the view passes through (0, 0.4, 0), a
        // little above the origin.
        camera->GetTransform()->SetRotation(glm::quatLookAtLH(glm::normalize(glm::vec3(-0.6f, -0.2f, 1.6f)), glm::vec3(0, 1, 0)));
        camera->AddComponent<render::Camera>();
        engine::SceneObject::Create("Light")->AddComponent<render::Light>();
        // One frame runs here so that first-frame work stays out of the timed loops.
        engine.Step();
    }
    ~DinoScene() {
        // The device is destroyed after this body, with the other members, so the global pointer
        // to it is cleared first.
        device::Device::SetCurrent(nullptr);
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("tessel-anim-bench-" + std::to_string(::getpid())), ignored);
    }
};

void DinoFrameLogic(benchmark::State& _state) {
    DinoScene scene;
    if (!scene.error.empty()) return _state.SkipWithError(scene.error.c_str());
    std::vector<glm::mat4> joints;
    for (auto _ : _state) {
        // The target equals the camera's position. Setting it inside the loop puts the look-at
        // work into the measured time.
        scene.animator->SetLookAtPosition({0.6f, 0.6f, -1.6f});
        scene.animator->SetLookAtWeight(1.f);
        // The animation advances by a fixed 1/60 s per iteration, however long the iteration
        // really takes.
        scene.animator->Evaluate(1.f / 60.f);
        scene.skin->ComputeJointMatrices(joints);
        benchmark::DoNotOptimize(joints.data());
    }
    _state.counters["joints"] = double(joints.size());
    _state.counters["triangles"] = double(scene.model->TriangleCount());
}
BENCHMARK(DinoFrameLogic)->Unit(benchmark::kMicrosecond);

void DinoFrameDrawing(benchmark::State& _state) {
    if (auto available = render::GraphicsDevice::CheckAvailable(); !available)
        return _state.SkipWithError(available.Error().c_str());
    DinoScene scene;
    if (!scene.error.empty()) return _state.SkipWithError(scene.error.c_str());
    render::FrameRenderer& renderer = render::FrameRenderer::Current();
    for (auto _ : _state) {
        scene.animator->Evaluate(1.f / 60.f);  // the pose changes each frame, as in the sample
        renderer.InvalidateScreen();
        renderer.GetScreen();
        // GL calls may return before their work is done; without this wait the loop could time
        // little more than the submission of commands.
        glFinish();
    }
}
BENCHMARK(DinoFrameDrawing)->Unit(benchmark::kMillisecond);

} // namespace
