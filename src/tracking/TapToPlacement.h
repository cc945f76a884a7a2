#pragma once
// TapToPlacement: a gesture interactable that places a clone of PlacementPrefab wherever an
// admitted tap hits a detected plane (inside its polygon) from above, each under its own
// "PlacementAnchor" in "Trackables". Clones are not registered for release. Main thread only.
#include <memory>
#include <vector>

#include "platform/catalog/OperationHandle.h"
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/ui/UiEvent.h"
#include "platform/xr/ARRaycastManager.h"
#include "platform/xr/gestures/ARBaseGestureInteractable.h"
#include "tracking/ARObjectPlacedEvent.h"

namespace TesselModule::Runtime::Cores::Interactions {

class TapToPlacement : public xr::gestures::ARBaseGestureInteractable {
    TESSEL_COMPONENT(TapToPlacement)
public:
    TapToPlacement();

    // What a tap places. Set by code, or in a template through the asset-reference field
    // "PlacementPrefab" (a template key, loaded through the catalog when the component starts).
    engine::Ref<catalog::TemplateAsset> PlacementPrefab;
    engine::Ref<catalog::TemplateAsset> GetPlacementPrefab() const { return PlacementPrefab; }
    void SetPlacementPrefab(engine::Ref<catalog::TemplateAsset> _prefab) { PlacementPrefab = _prefab; }
    std::unique_ptr<ARObjectPlacedEvent> OnObjectPlaced;

    ARObjectPlacedEvent& GetOnObjectPlaced() { return *OnObjectPlaced; }

    static std::vector<xr::ARRaycastHit> Hits;
    static engine::Ref<engine::SceneObject> TRACKABLES_OBJECT;

    bool CanStartManipulationForGesture(const xr::gestures::TapGesture& _gesture) override;
    void OnEndManipulation(const xr::gestures::TapGesture& _gesture) override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Transform> cameraTransform;
    engine::AssetKey placementPrefabKey;               // template field "PlacementPrefab"
    std::vector<ui::MethodBinding> placedBindings;     // template field "OnObjectPlaced"
    catalog::OperationHandle<engine::Ref<catalog::TemplateAsset>> prefabLoad;  // held while the component lives
};

} // namespace TesselModule::Runtime::Cores::Interactions
