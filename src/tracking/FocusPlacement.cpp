/*
 * Searches each frame for a detected plane under the screen centre and places one instance of a
 * prefab there. Initialize starts the search; Update casts the ray, stores the hit and tells both
 * events; InstanceToPlace uses the stored hit and then stops the search. StopFocus, also reached
 * from Dispose and OnDisable, drops the prefab and the subscribers, so both have to be set again
 * before another search can place anything.
 */
#include "tracking/FocusPlacement.h"

#include "content/AssetsLoader.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"

namespace TesselModule::Runtime::Cores::Interactions {

namespace {

constexpr glm::vec3 WorldUp{0.f, 1.f, 0.f};
constexpr glm::vec3 WorldDown{0.f, -1.f, 0.f};
const glm::quat Identity{1.f, 0.f, 0.f, 0.f};

// The rotation whose forward (+Z) is _forward with _up as up; identity for a zero direction.
glm::quat LookRotation(const glm::vec3& _forward, const glm::vec3& _up) {
    // Normalizing a zero vector would give NaN components, hence the early return.
    if (glm::length(_forward) < 1e-6f) return Identity;
    return glm::quatLookAtLH(glm::normalize(_forward), _up);
}

} // namespace

FocusMessage MakeFocusMessage(FocusState _state) {
    return {{"Focus", {{"FocusState", _state == FocusState::Found ? "Found" : "Finding"}}}};
}

void FocusPlacement::DescribeType(engine::TypeBuilder<FocusPlacement>& _type) {
    _type.Base<engine::Behaviour>().Field("FindingSquareDist", &FocusPlacement::FindingSquareDist);
}

void FocusPlacement::Initialize() {
    mainCamera = render::Camera::GetMain();
    if (mainCamera) mainCameraTransform = mainCamera->GetTransform();
    // Whole-pixel halves, as the screen point of the search.
    center = glm::vec3(static_cast<float>(render::Screen::Width() / 2), static_cast<float>(render::Screen::Height() / 2),
                       FindingSquareDist);
    hits.clear();
    // With no state recorded, the first Update of the new search raises OnStateChanged even if the
    // state equals the last one of the previous search.
    raisedState.reset();
    startFocus = true;
}

void FocusPlacement::SetState(FocusState _value) {
    // An enum variable can hold any int32_t through a cast, so the value is checked before it is
    // stored.
    if (_value != FocusState::Found && _value != FocusState::Finding)
        throw engine::InvalidEnumArgumentError("value", static_cast<int>(_value), "FocusState");
    focusState = _value;
}

void FocusPlacement::RaiseStateChange() {
    if (raisedState == focusState) return;
    // Recorded before the event is raised, so a listener that leads back here with the same state
    // does not raise it twice.
    raisedState = focusState;
    OnStateChanged(focusState);
}

xr::ARRaycastManager* FocusPlacement::RaycastManager() {
    if (!raycastManager) raycastManager = engine::SceneObject::FindObjectOfType<xr::ARRaycastManager>(true);
    return raycastManager.Get();
}

void FocusPlacement::Update() {
    if (!startFocus || !mainCameraTransform) return;
    xr::ARRaycastManager* raycast = RaycastManager();
    const bool hit = raycast && raycast->Raycast(glm::vec2(center.x, center.y), hits, xr::TrackableType::PlaneWithinPolygon);
    // Without a manager no raycast refreshes the list, so hits of an earlier frame are dropped.
    if (!raycast) hits.clear();
    if (hit && !hits.empty()) {
        SetState(FocusState::Found);
        hitPosition = hits.front().pose.Position;
        hitRotation = hits.front().pose.Rotation;
        RaiseStateChange();
        // Checked after RaiseStateChange because a state listener may place the content, and
        // StopFocus then empties this event.
        if (!OnFocusStateChange.IsEmpty()) OnFocusStateChange(true, false, hitPosition, hitRotation);
        return;
    }
    SetState(FocusState::Finding);
    RaiseStateChange();
    if (OnFocusStateChange.IsEmpty()) return;
    // A positive dot product means the camera looks below the horizon. Otherwise the else branch
    // asks listeners to hide the reticle.
    if (glm::dot(mainCameraTransform->Forward(), WorldDown) > 0.f) {
        render::Camera* camera = mainCamera.Get();
        const glm::vec3 cameraPosition = mainCameraTransform->GetPosition();
        // center.z holds FindingSquareDist, so the point lies that far in front of the camera; the
        // fallback computes it from the transform.
        const glm::vec3 point = camera ? camera->ScreenToWorldPoint(center)
                                       : cameraPosition + mainCameraTransform->Forward() * FindingSquareDist;
        glm::vec3 direction = point - cameraPosition;
        // Each cross product with up removes the height and turns the rest by 90 degrees: (0, -1,
        // 1) becomes (-1, 0, 0), then (0, 0, -1). Looking straight down leaves zero, which
        // LookRotation turns into identity.
        direction = glm::cross(direction, WorldUp);
        direction = glm::cross(direction, WorldUp);  // the horizontal part, pointing back at the camera
        OnFocusStateChange(false, false, point, LookRotation(direction, WorldUp));
    } else {
        OnFocusStateChange(false, true, glm::vec3(0.f), Identity);
    }
}

void FocusPlacement::InstanceToPlace(glm::vec3 _position, glm::quat _rotation) {
    if (!PlacementPrefab || focusState == FocusState::Finding) return;
    using Commom::AssetsLoader;
    engine::SceneObject* instance = AssetsLoader::InstanceGameObject(PlacementPrefab.Get());
    engine::SceneObject* anchor = AssetsLoader::CreateEmptyGameObject("PlacementAnchor");
    // The anchor takes the hit pose before the instance is parented; moving it afterwards would
    // carry the instance along. Parenting keeps world poses, so the instance stays at _position.
    anchor->GetTransform()->SetPositionAndRotation(hitPosition, hitRotation);
    instance->GetTransform()->SetPositionAndRotation(_position, _rotation);
    instance->GetTransform()->SetParent(anchor->GetTransform(), true);
    if (!trackablesObject) trackablesObject = engine::SceneObject::Find("Trackables");
    if (engine::SceneObject* trackables = trackablesObject.Get()) anchor->GetTransform()->SetParent(trackables->GetTransform(), true);
    // This also resets PlacementPrefab, so a second call returns at its first check.
    StopFocus();
}

void FocusPlacement::Dispose() { StopFocus(); }

void FocusPlacement::OnDisable() { StopFocus(); }

void FocusPlacement::StopFocus() {
    hits.clear();
    startFocus = false;
    PlacementPrefab.Reset();
    OnFocusStateChange.Clear();
    OnStateChanged.Clear();
}

} // namespace TesselModule::Runtime::Cores::Interactions
