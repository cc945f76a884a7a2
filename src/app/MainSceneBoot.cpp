/*
 * Builds the viewer's main scene step by step and takes it down again. Start wires the recording
 * sound, registers the built-in catalog, chooses a camera picture or a simulated world, loads the
 * scene template, creates the experience entry, waits for its camera rig and last opens the root
 * canvas; Boot does the same after installing the phone. What was loaded is held in the boot
 * object, so its destructor can also undo a start that stopped halfway.
 */
#include "app/MainSceneBoot.h"

#include <optional>

#include "app/HostAddresses.h"
#include "capture/RecordingManager.h"
#include "content/AddressableJobs.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/Microphone.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/xr/FeedCameraSource.h"
#include "platform/xr/XRSimulation.h"
#include "tracking/ARAlgorithmFactory.h"

namespace app {
namespace {

using TesselModule::Runtime::Cores::ARAlgorithmEntry;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;
using TemplateHandle = catalog::OperationHandle<engine::Ref<catalog::TemplateAsset>>;
using RecordCapture::Runtime::RecordingManager;

// Loads an app template (kept out of the experience registry); the failure text, or none.
std::optional<std::string> LoadTemplate(const Stepper& _wait, TemplateHandle& _handle, const std::string& _key,
                                        const std::string& _what) {
    // The handle is a member of the boot, so a load that fails or times out is still released by
    // the boot's destructor.
    _handle = catalog::CatalogSystem::Current().LoadAssetAsync<catalog::TemplateAsset>(_key);
    // Status and result are read only once the wait succeeded; a finished load with an empty
    // result counts as failed too.
    if (!_wait([&] { return _handle.IsDone(); }) || _handle.Status() != catalog::OperationStatus::Succeeded || !_handle.Result())
        return _what + " did not load: " + _handle.OperationException();
    return std::nullopt;
}

} // namespace

std::filesystem::path MainSceneBoot::SampleWorld() {
    return std::filesystem::path(TESSEL_SOURCE_DIR) / "samples/worlds/living-room.json";
}

engine::Result<std::unique_ptr<MainSceneBoot>> MainSceneBoot::Start(engine::Engine& _engine, Setup _setup) {
    using R = engine::Result<std::unique_ptr<MainSceneBoot>>;
    const Stepper wait = _setup.Wait ? _setup.Wait : RealTimeStepper(_engine, 20.0);
    std::unique_ptr<MainSceneBoot> boot(new MainSceneBoot(_engine));
    // Kept in the boot before any step can fail, because the destructor waits with it as well.
    boot->wait = wait;
    boot->recordingSound = std::make_unique<RecordCapture::Runtime::MixerAudioFeed>(audio::AudioSystem::Current());
    RecordingManager& recording = RecordingManager::GetRecording();
    // The manager gets a raw pointer while the boot owns the feed, so the destructor must clear it
    // before the members go.
    recording.SetAudioFeed(boot->recordingSound.get());
    recording.StopMicrophone = [] { audio::Microphone::End(""); };
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
    if (auto builtin = catalogs.AddLocalCatalog(TESSEL_BUILTIN_CATALOG); !builtin.Ok())
        return R::Failure("the built-in catalog: " + builtin.Error());
    xr::XRSimulation& simulation = xr::XRSimulation::Current();
    if (!_setup.Camera.empty()) {
        // A real picture source: the world would be drawn over it, so there is none.
        auto source = xr::FeedCameraSource::Open(simulation, _setup.Camera);
        if (!source) return R::Failure(source.Error());
        simulation.SetCameraSource(std::move(source).Value());
    } else if (!simulation.LoadWorldFile(_setup.World)) {
        return R::Failure("the simulated world " + _setup.World.string() + " did not load");
    }
    if (auto failed = LoadTemplate(wait, boot->scene, "MainScene", "the main scene")) return R::Failure(*failed);
    boot->scene.Result()->GetTemplate().Instantiate();

    boot->entry = engine::SceneObject::Create("ARAlgorithmEntry")->AddComponent<ARAlgorithmEntry>();
    boot->entry->InitARAlgorithm();
    boot->entry->GetSceneObject()->AddComponent<HostAddresses>();
    // Tested link by link, since the algorithm, its session or the origin may still be null while
    // waiting; a wait that runs out ends the start.
    const bool rig = wait([] {
        auto* base = Factory::GetAlgorithmFactory().baseAlgorithm();
        return base && base->GetAlgorithm() && base->GetAlgorithm()->SessionOrigin;
    });
    if (!rig) return R::Failure("the AR session and camera rig were not built");

    if (_setup.RootCanvas) {
        if (auto failed = LoadTemplate(wait, boot->canvasTemplate, RootCanvasTemplate, "the root canvas"))
            return R::Failure(*failed);
        // MainCanvas starts the app when it awakes: language, permission, first page.
        boot->rootCanvas = boot->canvasTemplate.Result()->GetTemplate().Instantiate();
    }
    return R::Success(std::move(boot));
}

engine::Result<std::unique_ptr<MainSceneBoot>> MainSceneBoot::Boot(engine::Engine& _engine, const ViewerOptions& _options,
                                                                   Stepper _wait) {
    using R = engine::Result<std::unique_ptr<MainSceneBoot>>;
    auto phone = PhoneBoot::Start(_engine, _options);
    if (!phone.Ok()) return R::Failure(phone.Error());
    // The phone stays in a local until the scene stands, so when Start fails the half-built scene
    // is destroyed first, with the phone still installed.
    auto scene = Start(_engine, {SampleWorld(), true, std::move(_wait)});
    if (!scene.Ok()) return scene;
    scene.Value()->phone = std::move(phone).Value();
    return scene;
}

// Also runs for a boot that Start gave up on, hence the tests for a missing canvas, entry or
// handle. Pages go first and the sound feed last; the phone and settings follow as members.
MainSceneBoot::~MainSceneBoot() {
    // The root canvas's shut-down releases its pages through the catalog.
    if (engine::SceneObject* canvas = rootCanvas.Get()) engine::DestroyImmediate(canvas);
    if (entry) {
        // The disabled entry sweeps what is still registered, the camera rig included.
        entry->SetEnabled(false);
        engine.StepFrames(2);
    }
    // A handle that was never assigned is skipped: canvasTemplate stays so when no root canvas was
    // asked for.
    for (TemplateHandle* handle : {&canvasTemplate, &scene})
        if (handle->IsValid() && !handle->IsReleased()) handle->Release();
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(true);
    engine.Step();
    // A recording still running taps the feed that goes with this boot: its file is finished first.
    RecordingManager& recording = RecordingManager::GetRecording();
    if (recording.IsRecording()) recording.StopRecording(nullptr);
    // After the stop the file may still be in the making, so this waits until it is done or the
    // wait gives up, and only then is the feed taken away.
    if (recording.IsFinishing()) wait([&] { return !recording.IsFinishing(); });
    recording.SetAudioFeed(nullptr);
    recording.StopMicrophone = nullptr;
}

} // namespace app
