#pragma once
// FocusPlacement: the reticle search at the screen centre for world-tracking experiences.
// Each frame while searching it casts a ray from the screen centre against the detected
// planes (inside their polygons) and raises OnFocusStateChange; InstanceToPlace places the
// content once at the last hit (under "PlacementAnchor") and ends the search. Disabling the
// component, Dispose or a placement end the search for good. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/xr/ARRaycastManager.h"
#include "tracking/IPlacement.h"

namespace render {
class Camera;
}

namespace TesselModule::Runtime::Cores::Interactions {

enum class FocusState : int32_t { Found = 0, Finding = 1 };

// The placement state as the interface hears it: {"Focus": {"FocusState": "Found" | "Finding"}}.
using FocusMessage = std::map<std::string, std::map<std::string, std::string>>;
FocusMessage MakeFocusMessage(FocusState _state);

class FocusPlacement : public engine::Behaviour, public IPlacement {
    TESSEL_COMPONENT(FocusPlacement)
public:
    float FindingSquareDist = 1.f;
    engine::Ref<catalog::TemplateAsset> PlacementPrefab;
    // (focused, needToHide, point, rotation)
    engine::Event<bool, bool, glm::vec3, glm::quat> OnFocusStateChange;
    // Raised from Update when the state differs from the last one raised in this search (the
    // first state of a search always); dropped with the other subscribers when the search ends.
    engine::Event<FocusState> OnStateChanged;

    void Initialize() override;
    void InstanceToPlace(glm::vec3 _position, glm::quat _rotation) override;
    void RemoveFromPlace() override {}
    void Dispose() override;

    // Refuses values outside the enumeration (engine::InvalidEnumArgumentError, "value").
    void SetState(FocusState _value);
    FocusState GetFocusState() const { return focusState; }
    bool IsSearching() const { return startFocus; }
    glm::vec3 GetCenter() const { return center; }
    glm::vec3 GetHitPosition() const { return hitPosition; }
    glm::quat GetHitRotation() const { return hitRotation; }

    void Update() override;
    void OnDisable() override;

private:
    void StopFocus();
    void RaiseStateChange();
    xr::ARRaycastManager* RaycastManager();

    engine::Ref<render::Camera> mainCamera;
    engine::Ref<engine::Transform> mainCameraTransform;
    glm::vec3 center{0.f};
    glm::vec3 hitPosition{0.f};
    glm::quat hitRotation{1.f, 0.f, 0.f, 0.f};
    bool startFocus = false;
    FocusState focusState = FocusState::Finding;
    std::optional<FocusState> raisedState;  // the last state OnStateChanged told in this search
    std::vector<xr::ARRaycastHit> hits;
    engine::Ref<engine::SceneObject> trackablesObject;
    engine::Ref<xr::ARRaycastManager> raycastManager;  // the rig's, found on first need
};

} // namespace TesselModule::Runtime::Cores::Interactions
