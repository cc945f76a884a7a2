/*
 * Awaits instances of two built-in templates one after the other, adds the placement component to
 * the first and returns it set up; a null first instance ends in a NullReferenceError.
 */
#include "tracking/InteractionTest.h"

#include "content/AssetsLoader.h"
#include "platform/engine/Errors.h"
#include "tracking/FocusPlacement.h"

namespace TesselModule::Runtime::Cores::Interactions {

engine::Task<IPlacement*> InteractionTest::Initialize(engine::Ref<catalog::TemplateAsset> _arExperienceGameObject) {
    using Commom::AssetsLoader;
    engine::Ref<engine::SceneObject> focus = co_await AssetsLoader::InstanceGameObject("FocusPlacement");
    co_await AssetsLoader::InstanceGameObject("FocusGroup");
    if (!focus) throw engine::NullReferenceError("InteractionTest: no instance of \"FocusPlacement\"");
    FocusPlacement* placement = focus->AddComponent<FocusPlacement>();
    // Assigned before Initialize, so the placement already holds its template when its own set-up
    // runs.
    placement->PlacementPrefab = _arExperienceGameObject;
    placement->Initialize();
    co_return placement;
}

} // namespace TesselModule::Runtime::Cores::Interactions
