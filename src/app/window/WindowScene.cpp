/*
 * Boots the scene in dependency order and takes it down again. Start makes the content and the
 * simulated world available, instantiates the main scene, then creates the entry and waits for its
 * camera rig. Both waits step the engine themselves. The object under construction holds the
 * handle and the entry as soon as each exists, so a failed Start cleans up through the same
 * destructor as a normal close.
 */
#include "app/window/WindowScene.h"

#include "app/Stepping.h"
#include "content/AddressableJobs.h"
#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/xr/XRSimulation.h"
#include "runtime/ARAlgorithmEntry.h"
#include "tracking/ARAlgorithmFactory.h"

namespace app {

using TesselModule::Runtime::Cores::ARAlgorithmEntry;
using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;

engine::Result<std::unique_ptr<WindowScene>> WindowScene::Start(engine::Engine& _engine, const std::filesystem::path& _world) {
    using R = engine::Result<std::unique_ptr<WindowScene>>;
    std::unique_ptr<WindowScene> started(new WindowScene(_engine));
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
#ifdef TESSEL_BUILTIN_CATALOG
    if (auto builtin = catalogs.AddLocalCatalog(TESSEL_BUILTIN_CATALOG); !builtin.Ok())
        return R::Failure("the built-in catalog: " + builtin.Error());
#endif
    if (!xr::XRSimulation::Current().LoadWorldFile(_world))
        return R::Failure("the simulated world " + _world.string() + " did not load");
    // The main scene is the app's own: not registered for an experience's release.
    started->scene = catalogs.LoadAssetAsync<catalog::TemplateAsset>("MainScene");
    auto& scene = started->scene;
    // A load that has ended may still have failed, so the status and the result are both checked
    // before the template is used.
    if (!StepUntil(_engine, [&] { return scene.IsDone(); }, 20.0) || scene.Status() != catalog::OperationStatus::Succeeded ||
        !scene.Result())
        return R::Failure("the main scene did not load: " + scene.OperationException());
    scene.Result()->GetTemplate().Instantiate();
    auto* entry = engine::SceneObject::Create("ARAlgorithmEntry")->AddComponent<ARAlgorithmEntry>();
    // Stored before the wait: if the rig never appears, the early return destroys `started`, and
    // its destructor can then disable this entry.
    started->entry = entry;
    entry->InitARAlgorithm();
    const bool rig = StepUntil(
        _engine,
        [] {
            // Each link may still be missing while frames pass, so it is tested before the next
            // one is followed.
            auto* base = Factory::GetAlgorithmFactory().baseAlgorithm();
            return base && base->GetAlgorithm() && base->GetAlgorithm()->SessionOrigin;
        },
        20.0);
    if (!rig) return R::Failure("the AR session and camera rig were not built");
    return R::Success(std::move(started));
}

WindowScene::~WindowScene() {
    // Closing the app: the disabled entry sweeps what is still registered, the rig included.
    if (ARAlgorithmEntry* live = entry.Get()) {
        live->SetEnabled(false);
        // Gives the disabled entry frames to work in before the scene handle is released below.
        engine.StepFrames(2);
    }
    // The handle is not valid when Start failed before the load, and a handle already released
    // must not be released twice.
    if (scene.IsValid() && !scene.IsReleased()) scene.Release();
    auto& registry = TesselModule::Runtime::Cores::Commom::AddressableJobs::GetInstance();
    registry.CleanAsyncOpHandles();
    registry.CleanGameObjects(true);
}

} // namespace app
