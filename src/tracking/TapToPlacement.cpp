/*
 * Turns taps into placed clones of a template. Start caches the main camera's transform and, if
 * code has set no template, begins loading the one named by the template field. A finished tap
 * must pass the layer test, hit a detected plane and come from its upper side; it then yields a
 * clone under an anchor, and the template's bindings are called before the event is raised. The
 * hit list and the trackables object are static, so all instances share them.
 */
#include "tracking/TapToPlacement.h"

#include "platform/catalog/CatalogSystem.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/xr/ARRaycastManager.h"

namespace TesselModule::Runtime::Cores::Interactions {

namespace {

constexpr int PlacementLayer = 9;  // taps on objects of this layer may place

// A tap on no object is admitted, and so is one on an object of layer 9; an object of layer 5,
// say, refuses it.
bool AdmitsTarget(const xr::gestures::TapGesture& _gesture) {
    const engine::SceneObject* target = _gesture.targetObject.Get();
    return !target || target->GetLayer() == PlacementLayer;
}

} // namespace

std::vector<xr::ARRaycastHit> TapToPlacement::Hits;
engine::Ref<engine::SceneObject> TapToPlacement::TRACKABLES_OBJECT;

void TapToPlacement::DescribeType(engine::TypeBuilder<TapToPlacement>& _type) {
    _type.Base<engine::Behaviour>()
        .Field("PlacementPrefab", &TapToPlacement::placementPrefabKey)
        .Field("OnObjectPlaced", &TapToPlacement::placedBindings);
}

TapToPlacement::TapToPlacement() : OnObjectPlaced(std::make_unique<ARObjectPlacedEvent>()) {}

void TapToPlacement::Start() {
    if (render::Camera* camera = render::Camera::GetMain()) cameraTransform = camera->GetTransform();
    // A template set by code before Start wins over the key, and no load is begun.
    if (PlacementPrefab || placementPrefabKey.IsEmpty()) return;
    // A key written in the template: a path in the template's own package, else a catalog key.
    catalog::CatalogSystem& catalogs = catalog::CatalogSystem::Current();
    const catalog::TemplateAsset* from = catalogs.FindInstanceTemplate(*GetSceneObject());
    prefabLoad = from ? catalogs.LoadReferencedAssetAsync<catalog::TemplateAsset>(*from, placementPrefabKey)
                      : catalogs.LoadAssetAsync<catalog::TemplateAsset>(placementPrefabKey.Key);
    // The load may finish after the component is destroyed, so the callback holds an engine
    // reference and gives up when that is empty.
    engine::Ref<TapToPlacement> self(this);
    prefabLoad.Completed([self](const catalog::OperationHandle<engine::Ref<catalog::TemplateAsset>>& _load) {
        TapToPlacement* placement = self.Get();
        if (!placement) return;
        if (_load.Status() != catalog::OperationStatus::Succeeded) {
            engine::Log::Error("TapToPlacement '" + placement->GetSceneObject()->GetPath() +
                               "': the placement template could not be loaded: " + _load.OperationException());
            return;
        }
        // Checked again here, because code may have set a template while the load was running;
        // that one is kept.
        if (!placement->PlacementPrefab) placement->PlacementPrefab = _load.Result();
    });
}

void TapToPlacement::OnDestroy() {
    // The handle is not valid when Start had nothing to load, so it is tested before the release.
    if (prefabLoad.IsValid() && !prefabLoad.IsReleased()) prefabLoad.Release();
}

bool TapToPlacement::CanStartManipulationForGesture(const xr::gestures::TapGesture& _gesture) { return AdmitsTarget(_gesture); }

void TapToPlacement::OnEndManipulation(const xr::gestures::TapGesture& _gesture) {
    if (!PlacementPrefab || _gesture.isCanceled || !AdmitsTarget(_gesture)) return;
    xr::ARRaycastManager* raycast = engine::SceneObject::FindObjectOfType<xr::ARRaycastManager>(true);
    if (!raycast || !raycast->Raycast(_gesture.startPosition, Hits, xr::TrackableType::PlaneWithinPolygon) || Hits.empty())
        return;
    const xr::Pose hit = Hits.front().pose;
    // The test below takes the sign of the camera's offset from the hit along the plane's up axis.
    // For a level plane hit at height 0, a camera at height 1.5 gives 1.5 and passes, one at -0.5
    // gives -0.5 and is refused, and exactly 0 passes.
    if (!cameraTransform) throw engine::NullReferenceError("TapToPlacement: no main camera to judge the tap from");
    // From behind the plane (the camera under a table top): no placement.
    if (glm::dot(cameraTransform->GetPosition() - hit.Position, hit.Rotation * glm::vec3(0.f, 1.f, 0.f)) < 0.f) return;

    engine::SceneObject* clone = PlacementPrefab->GetTemplate().Instantiate();
    clone->GetTransform()->SetPositionAndRotation(hit.Position, hit.Rotation);
    engine::SceneObject* anchor = engine::SceneObject::Create("PlacementAnchor");
    anchor->GetTransform()->SetPositionAndRotation(hit.Position, hit.Rotation);
    clone->GetTransform()->SetParent(anchor->GetTransform(), true);
    // Searched for again whenever the shared reference is empty. If no such object exists, the
    // anchor is simply left without a parent.
    if (!TRACKABLES_OBJECT) TRACKABLES_OBJECT = engine::SceneObject::Find("Trackables");
    if (engine::SceneObject* trackables = TRACKABLES_OBJECT.Get()) anchor->GetTransform()->SetParent(trackables->GetTransform(), true);

    const std::string source = "TapToPlacement '" + GetSceneObject()->GetPath() + "' OnObjectPlaced";
    // Runs over a copy, so a called method that leads to a change of placedBindings cannot
    // invalidate the loop.
    for (const ui::MethodBinding& binding : std::vector<ui::MethodBinding>(placedBindings))
        binding.InvokeWith(source, this, clone);
    OnObjectPlaced->Raise(this, clone);
}

} // namespace TesselModule::Runtime::Cores::Interactions
